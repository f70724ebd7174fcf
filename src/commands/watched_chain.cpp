/*
 * Wraps the event chain so that each append also writes, in the same write, the findings the run's
 * ChainWatch holds but has not yet recorded, and so that the chain returns to the run's ChainStore
 * when the wrapper ends. load checks the freshly loaded chain against the watch before handing it
 * out. append and record_start build the batch of events, and append_and_note marks the findings
 * recorded and moves the watch to the new end only after the write succeeds.
 */
#include "commands/watched_chain.h"

#include "commands/shared_state.h"

namespace oh {

namespace {

// Cut and Changed get their own wording; for an event e1 at seq 7 found at start, Changed reads
// "Event chain changed: event e1 (seq 7) written before this start was changed". View findings use
// the finding's own message.
std::string recording_message(const ChainFinding& finding) {
    switch (finding.kind) {
        case ChainFinding::Kind::Cut:
            return "Event chain cut: " + finding.message();
        case ChainFinding::Kind::Changed:
            return "Event chain changed: event " + finding.last_known.id + " (seq " +
                   std::to_string(finding.last_known.sequence) + ") written " +
                   (finding.at_start ? "before this start" : "in this session") + " was changed";
        case ChainFinding::Kind::ViewMissing:
        case ChainFinding::Kind::ViewUnreadable:
            break;
    }
    return finding.message();
}

// The prefix names three members; "last_known" gives last_known_hash, last_known_id and
// last_known_sequence.
void add_known(nlohmann::json& data, const std::string& prefix, const KnownEvent& known) {
    data[prefix + "_hash"] = known.hash;
    data[prefix + "_id"] = known.id;
    data[prefix + "_sequence"] = known.sequence;
}

nlohmann::json recording_data(const ChainFinding& finding) {
    nlohmann::json data = {{"chain", finding_kind_name(finding.kind)}};
    switch (finding.kind) {
        case ChainFinding::Kind::Cut: {
            // Indexed by the enum's integer value, so this order must match the order of the ends
            // enum.
            static constexpr const char* ends[] = {"newest", "oldest", "both"};
            data["cut_ends"] = ends[static_cast<int>(finding.ends)];
            data["missing_events"] = finding.missing_events;
            add_known(data, "last_known", finding.last_known);
            if (finding.oldest_known) add_known(data, "oldest_known", *finding.oldest_known);
            break;
        }
        case ChainFinding::Kind::Changed:
            add_known(data, "last_known", finding.last_known);
            break;
        // Unreadable adds its error, then shares chain_length with ViewMissing; both return early,
        // so view findings carry no "found" member.
        case ChainFinding::Kind::ViewUnreadable:
            data["error"] = finding.error;
            [[fallthrough]];
        case ChainFinding::Kind::ViewMissing:
            data["chain_length"] = finding.chain_length;
            return data;
    }
    // Only Cut and Changed reach this line.
    data["found"] = finding.at_start ? "start" : "running";
    return data;
}

}  // namespace

NewEvent finding_event(const ChainFinding& finding) {
    return NewEvent{EventType::SecurityAlert, Severity::Critical, recording_message(finding),
                    recording_data(finding)};
}

Result<WatchedChain> WatchedChain::load(const AppState& state, ChainWatch& watch, ChainStore& store) {
    auto chain = EventChain::load(state.data_dir, state.settings.max_event_history, &store);
    if (!chain) return fail(std::move(chain.error()));
    // Checked before wrapping, so any finding is known before the first append.
    watch.check(*chain);
    return WatchedChain(std::move(*chain), watch, store, state.signing_key.get());
}

Result<WatchedChain> WatchedChain::load(SharedState& shared) {
    return load(shared.state, shared.chain_watch, shared.chain_store);
}

// A moved-from wrapper has a null store and hands nothing back.
WatchedChain::~WatchedChain() {
    if (store_) std::move(chain_).keep_in(*store_);
}

Result<ChainEvent> WatchedChain::append(EventType type, Severity severity, std::string message,
                                        std::optional<nlohmann::json> data, Clock& clock) {
    // Findings go before the command's event, and the last event written, the command's own, is
    // returned.
    const std::vector<ChainFinding> open = watch_->unrecorded();
    std::vector<NewEvent> events;
    for (const ChainFinding& finding : open) events.push_back(finding_event(finding));
    events.push_back(NewEvent{type, severity, std::move(message), std::move(data)});
    auto written = append_and_note(std::move(events), open, clock);
    if (!written) return fail(std::move(written.error()));
    return std::move(written->back());
}

Result<std::vector<ChainEvent>> WatchedChain::record_start(NewEvent started, std::vector<NewEvent> also,
                                                           Clock& clock) {
    const std::vector<ChainFinding> open = watch_->unrecorded();
    std::vector<NewEvent> events;
    events.push_back(std::move(started));
    for (const ChainFinding& finding : open) events.push_back(finding_event(finding));
    for (NewEvent& event : also) events.push_back(std::move(event));
    return append_and_note(std::move(events), open, clock);
}

Result<std::vector<ChainEvent>> WatchedChain::append_and_note(std::vector<NewEvent> events,
                                                              const std::vector<ChainFinding>& findings,
                                                              Clock& clock) {
    auto written = chain_.add_events(std::move(events), key_, clock);
    // A failed write leaves the file as it was, so what the run knows stays.
    if (!written) return written;
    for (const ChainFinding& finding : findings) watch_->recorded(finding);
    watch_->saw(chain_);
    return written;
}

bool WatchedChain::passes() const {
    // A const check: it never calls saw, so what the run knows stays where it was.
    if (!watch_->intact() || !chain_.verify(key_).valid) return false;
    if (chain_.empty()) return true;
    const KeptView kept = read_chain_view(chain_.file_path().parent_path(), key_);
    // An empty chain needs no view; otherwise the view must read cleanly and the comparison must
    // find nothing.
    return kept.status == KeptView::Status::Read && !compare_with_view(kept.view, chain_, false);
}

ChainVerification WatchedChain::verify() {
    ChainVerification verification = chain_.verify(key_);
    // saw runs even when the result is invalid, so the watch still moves to this chain.
    for (const ChainFinding& finding : watch_->findings()) {
        verification.errors.push_back(finding.message());
        verification.valid = false;
    }
    watch_->saw(chain_);
    return verification;
}

}  // namespace oh
