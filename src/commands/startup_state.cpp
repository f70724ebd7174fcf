#include "commands/startup_state.h"

#include "commands/shared_state.h"
#include "commands/watched_chain.h"
#include "core/crypto/random.h"
#include "core/events/chain_view.h"
#include "core/events/event_chain.h"
#include "core/protect/key_file_protection.h"
#include "core/storage/user_folders.h"

namespace oh {

namespace {

constexpr const char* kSigningKeyFile = "signing_key.bin";

// What to do when the stored signing key can no longer be unlocked, which
// otherwise stops every start the same way: the data-protection key it was
// made under is gone or was replaced (a new account, a restored home folder
// without the configuration folder).
std::string lost_key_advice() {
    const auto data_dir = find_data_directory();
    const auto key_folder = protection_key_folder();
    const std::string signing_key =
        data_dir ? (*data_dir / kSigningKeyFile).string() : std::string(kSigningKeyFile);
    const std::string protection_key = key_folder
                                           ? (*key_folder / KeyFileDataProtection::kKeyFileName).string()
                                           : std::string(KeyFileDataProtection::kKeyFileName);
    return "The signing key " + signing_key + " cannot be unlocked: the data-protection key " +
           protection_key +
           " it was protected with is missing or was replaced. To start with a new signing key, move " +
           signing_key + " away; events recorded before then will fail their signature check.";
}

// The number of protected folders that have been scanned: each has a baseline
// that the chain's alerts and scans belong to.
uint64_t scanned_folders(const AppState& state) {
    uint64_t count = 0;
    for (const ProtectedPath& path : state.protected_paths) count += path.last_scan.has_value();
    return count;
}

// Whether a start of a program that keeps the chain's view wrote into this
// chain: then a missing view was removed, not never written. A data folder from
// before has a chain and no view, and its first start must not call that a
// finding; a chain cut back to before every such start, with its view deleted,
// can't be told from one.
bool written_with_a_view(const EventChain& chain) {
    static const std::string start_marker = EventChain::kind_member(EventType::AppStart);
    bool marked = false;
    chain.visit_newest([](std::string_view text) { return text.find(start_marker) != text.npos; },
                       [&](const ChainEvent& event) {
                           marked = event.event_type == EventType::AppStart && event.data && event.data->is_object() &&
                                    event.data->value("chain_view", false);
                           return !marked;
                       });
    return marked;
}

// What the start finds of the chain beside its kept view: checked against the
// view (a cut or a change), or the view itself missing or unreadable. Kept in
// the run's watch, to be recorded right after the start event.
void check_against_kept_view(SharedState& shared, const EventChain& chain) {
    const KeptView kept = read_chain_view(shared.state.data_dir, shared.state.signing_key.get());
    ChainFinding finding;
    finding.at_start = true;
    finding.chain_length = chain.size();
    switch (kept.status) {
        case KeptView::Status::Read:
            shared.chain_watch.start_from(kept.view);
            shared.chain_watch.check(chain);
            return;
        case KeptView::Status::Missing:
            if (!written_with_a_view(chain)) return;
            finding.kind = ChainFinding::Kind::ViewMissing;
            break;
        case KeptView::Status::Unreadable:
            finding.kind = ChainFinding::Kind::ViewUnreadable;
            finding.error = kept.error;
            break;
    }
    shared.chain_watch.found(std::move(finding));
}

// The start event, the only event written outside a command, and in the same
// write what the start found: a chain file that is gone or empty although
// folders were scanned (or its kept view counted events) lost the record of
// those scans, since the program never deletes it and every scan leaves events
// in it; a chain that lost events its kept view names, or whose view is gone.
// A history limit of 0 keeps no event by design, so there an empty chain is no
// finding.
void record_start(SharedState& shared, Clock& clock) {
    auto chain = WatchedChain::load(shared);
    if (!chain) return;
    const EventChain& loaded = chain->chain();
    const bool missing = !loaded.found_on_disk();
    const bool emptied = !missing && loaded.empty() && loaded.max_events() > 0;
    std::vector<NewEvent> also;
    if (missing || emptied) {
        const uint64_t scanned = scanned_folders(shared.state);
        const KeptView kept = read_chain_view(shared.state.data_dir, shared.state.signing_key.get());
        const bool counted = kept.status == KeptView::Status::Read && kept.view.count > 0;
        if (scanned > 0 || counted) {
            also.push_back(NewEvent{
                EventType::SecurityAlert, Severity::Critical,
                missing ? "Event chain was missing at start" : "Event chain was empty at start",
                nlohmann::json{{"chain", missing ? "missing" : "empty"}, {"scanned_folders", scanned}}});
            shared.chain_watch.set_start_finding(missing ? "missing" : "empty");
        }
    } else if (!loaded.empty()) {
        check_against_kept_view(shared, loaded);
        if (const std::vector<ChainFinding> found = shared.chain_watch.unrecorded(); !found.empty())
            shared.chain_watch.set_start_finding(std::string(finding_kind_name(found.front().kind)));
    }
    (void)chain->record_start(NewEvent{EventType::AppStart, Severity::Info, "Ostrivan Halvek started",
                                       nlohmann::json{{"version", "1.0.0"}, {"chain_view", true}}},
                              std::move(also), clock);
}

std::unexpected<int> report_failed_load(std::ostream& diagnostics, const std::string& error_text) {
    diagnostics << "Failed to initialize app state: " << error_text << '\n' << std::flush;
    return std::unexpected(kStartupFailureExitStatus);
}

}  // namespace

std::expected<std::shared_ptr<SharedState>, int> start_app_state(std::ostream& diagnostics, Clock& clock) {
    // A random source that fails (a new signing key needs one) is as fatal as a
    // load that fails, and must end the same way rather than abort the process.
    Result<AppState> loaded = fail(AppError::io(""));
    try {
        loaded = AppState::load_exclusive();
    } catch (const RandomSourceError& error) {
        return report_failed_load(diagnostics, error.what());
    }
    if (!loaded) {
        auto reported = report_failed_load(diagnostics, loaded.error().debug());
        if (loaded.error() == AppError::crypto(std::string(kUnprotectFailed)))
            diagnostics << lost_key_advice() << '\n' << std::flush;
        return reported;
    }
    auto shared = std::make_shared<SharedState>(std::move(*loaded));

    // A chain that cannot be read or written does not stop the start. Nothing
    // uses the state yet, so it is not locked.
    try {
        record_start(*shared, clock);
    } catch (const RandomSourceError&) {
        // The event's id could not be made: the start goes on without it.
    }
    return shared;
}

}  // namespace oh
