/*
 * Gathers the status facts from the shared state's folder records and checked baselines, from one
 * backward walk of the event chain, and from what the run's chain watch holds, then maps them to
 * the JSON the page reads. StatusFacts::of first builds NewestEvents, which visits the chain from
 * its newest end and reads only events whose stored text passes a substring test. It then copies
 * each folder record into a FolderFact and attaches the compromise alert found for that record's
 * path. The markers for the text test are produced by the chain's own writer, so most events are
 * rejected without being read. to_json looks at nothing beyond the gathered facts.
 */
#include "commands/status_facts.h"

#include <string_view>
#include <unordered_map>

#include "commands/shared_state.h"
#include "core/events/event_chain.h"
#include "core/json/writer.h"

namespace oh {

namespace {

// Gives a pointer into the event's own data, or null when the event has no data, the data is not
// an object, or the key is absent; the pointer is valid only while the event lives.
const nlohmann::json* member(const ChainEvent& event, std::string_view key) {
    if (!event.data || !event.data->is_object()) return nullptr;
    auto found = event.data->find(key);
    return found == event.data->end() ? nullptr : &*found;
}

// A member of any other type, such as a number, reads as absent rather than being converted.
std::optional<std::string> string_member(const ChainEvent& event, std::string_view key) {
    const nlohmann::json* value = member(event, key);
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

// Only unsigned JSON numbers count: 3 gives 3, while -1, 2.5 or "3" give nothing.
std::optional<uint64_t> count_member(const ChainEvent& event, std::string_view key) {
    const nlohmann::json* value = member(event, key);
    if (!value || !value->is_number_unsigned()) return std::nullopt;
    return value->get<uint64_t>();
}

// A missing changed_files_total stays empty and later prints as null, while missing modified or
// deleted counts read as 0.
CompromiseFact compromise_of(const ChainEvent& alert) {
    return CompromiseFact{string_member(alert, "reason"), alert.id, alert.sequence, alert.timestamp,
                          count_member(alert, "changed_files_total"),
                          count_member(alert, "modified_files").value_or(0),
                          count_member(alert, "deleted_files").value_or(0)};
}

// scan_completed says whether a folder was compromised; its severity is a
// warning also when one failed.
IntegrityStatus full_scan_status(const ChainEvent& event) {
    // Only a boolean true marks compromise; 1 or "true" do not, and then only an Info severity
    // means verified, any other severity Unknown.
    const nlohmann::json* compromised = member(event, "compromised");
    if (compromised && compromised->is_boolean() && compromised->get<bool>()) return IntegrityStatus::Compromised;
    return event.severity == Severity::Info ? IntegrityStatus::Verified : IntegrityStatus::Unknown;
}

// Whether an event's text, as this program writes it, holds `marker`.
bool holds(std::string_view text, std::string_view marker) { return text.find(marker) != text.npos; }

// A member as the chain's writer puts it in an event's text.
std::string written_member(std::string_view key, std::string_view value) {
    // The pretty writer quotes and escapes the value exactly as stored text does; key "path" with
    // value a gives "path": "a".
    json::JsonWriter out(json::Style::Pretty);
    out.string(value);
    return "\"" + std::string(key) + "\": " + out.text();
}

// The newest events the facts need, found in one pass from the chain's end:
// the newest alert about the chain itself, the newest full scan, and each
// compromised folder's newest alert (alerts name their folder by its path).
// Only events whose text may be one of those are read, so this stays cheap
// on a chain of thousands of alerts.
struct NewestEvents {
    std::optional<ChainEvent> chain_finding;
    std::optional<ChainEvent> full_scan;
    struct FolderAlert {
        std::string marker;  // its path as an alert's text holds it
        std::optional<ChainEvent> alert;
    };
    std::unordered_map<std::string, FolderAlert> folder_alerts;

    // Only compromised folders get an entry; when two records share a path, try_emplace keeps the
    // first.
    NewestEvents(const EventChain& chain, const std::vector<ProtectedPath>& folders) {
        for (const ProtectedPath& folder : folders)
            if (folder.status == IntegrityStatus::Compromised)
                folder_alerts.try_emplace(folder.path, FolderAlert{written_member("path", folder.path), std::nullopt});
        // Folders still waiting for their alert; at 0 the filter skips the folder loop and the
        // walk may stop.
        size_t unfound = folder_alerts.size();
        // Static, so each marker is built once per process.
        static const std::string scan_marker = EventChain::kind_member(EventType::ScanCompleted);
        static const std::string alert_marker = EventChain::kind_member(EventType::SecurityAlert);
        // A cheap prefilter on raw text: a scan passes only while none is held, and an alert
        // passes only if it may be a chain finding not yet held or may name a folder still missing
        // its alert. Loose matches are settled by the visitor below, which checks the real
        // members.
        const auto worth_reading = [&](std::string_view text) {
            if (!full_scan && holds(text, scan_marker)) return true;
            if (!holds(text, alert_marker)) return false;
            if (!chain_finding && holds(text, "\"chain\": ")) return true;
            if (unfound == 0) return false;
            for (const auto& [path, folder] : folder_alerts)
                if (!folder.alert && holds(text, folder.marker)) return true;
            return false;
        };
        // Since the walk runs newest first, each slot keeps the first event that fills it. An
        // alert carrying a "chain" member is taken as a chain finding and never as a folder's
        // alert.
        chain.visit_newest(worth_reading, [&](const ChainEvent& event) {
            if (event.event_type == EventType::ScanCompleted) {
                if (!full_scan) full_scan = event;
            } else if (event.event_type != EventType::SecurityAlert) {
            } else if (member(event, "chain")) {
                if (!chain_finding) chain_finding = event;
            } else if (const nlohmann::json* path = member(event, "path"); path && path->is_string()) {
                auto folder = folder_alerts.find(path->get_ref<const std::string&>());
                if (folder != folder_alerts.end() && !folder->second.alert) {
                    folder->second.alert = event;
                    --unfound;
                }
            }
            // Returning false ends the walk early; with no compromised folders unfound starts at
            // 0, so one chain finding and one full scan are enough to stop.
            return !(chain_finding && full_scan && unfound == 0);
        });
    }
};

// An absent time becomes JSON null.
nlohmann::json time_json(const std::optional<DateTime>& time) {
    return time ? nlohmann::json(time->to_rfc3339()) : nlohmann::json(nullptr);
}

// NotRun, and any value outside the enum, fall through to "not_run".
std::string_view json_name(VerificationFact fact) {
    switch (fact) {
        case VerificationFact::Passed: return "passed";
        case VerificationFact::Failed: return "failed";
        case VerificationFact::NotRun: break;
    }
    return "not_run";
}

}  // namespace

// Folder facts come out in the order of state.protected_paths.
StatusFacts StatusFacts::of(const SharedState& shared, const EventChain& chain) {
    const AppState& state = shared.state;
    StatusFacts facts;
    NewestEvents newest(chain, state.protected_paths);
    for (const ProtectedPath& record : state.protected_paths) {
        FolderFact folder;
        folder.id = record.id;
        folder.path = record.path;
        folder.status = record.status;
        folder.status_at = record.last_scan;
        folder.file_count = record.file_count;
        // A record without this value counts as not first-scan-only.
        folder.first_scan_only = record.baseline_only.value_or(false);
        // The time of a failed scan may be absent even when its error is present.
        if (record.last_scan_error) folder.failed_scan = FailedScanFact{*record.last_scan_error, record.last_failed_scan};
        // Only scanned folders get a baseline; a scanned folder without an entry in
        // baseline_states counts as Intact, and an unscanned one keeps none.
        if (record.last_scan) {
            auto checked = state.baseline_states.find(record.id);
            folder.baseline = checked != state.baseline_states.end() ? checked->second : BaselineState::Intact;
        }
        // The compromise fact stays empty when no alert naming this path is in the chain.
        if (record.status == IntegrityStatus::Compromised) {
            auto alert = newest.folder_alerts.find(record.path);
            if (alert != newest.folder_alerts.end() && alert->second.alert)
                folder.compromise = compromise_of(*alert->second.alert);
        }
        facts.folders.push_back(std::move(folder));
    }
    if (newest.full_scan)
        facts.last_full_scan =
            FullScanFact{newest.full_scan->timestamp, newest.full_scan->id, full_scan_status(*newest.full_scan)};
    // The length of the whole chain, not of any page of it.
    facts.chain.length = chain.size();
    // If the finding's "chain" member is not a string, its kind is empty text.
    if (const std::optional<ChainEvent>& finding = newest.chain_finding)
        facts.chain.recorded_finding = RecordedChainFinding{string_member(*finding, "chain").value_or(""),
                                                            finding->id, finding->sequence, finding->timestamp,
                                                            finding->message};
    facts.chain.start_finding = shared.chain_watch.start_finding();
    // An empty optional leaves verification as NotRun.
    if (shared.chain_verification_passed)
        facts.chain.verification = *shared.chain_verification_passed ? VerificationFact::Passed : VerificationFact::Failed;
    facts.chain.intact = shared.chain_watch.intact();
    return facts;
}

// Every absent fact becomes an explicit null rather than a missing key, so each object always
// carries the same set of keys.
nlohmann::json StatusFacts::to_json() const {
    nlohmann::json folder_list = nlohmann::json::array();
    for (const FolderFact& folder : folders) {
        nlohmann::json compromise = nullptr;
        if (folder.compromise) {
            const CompromiseFact& why = *folder.compromise;
            compromise = {
                {"reason", why.reason ? nlohmann::json(*why.reason) : nlohmann::json(nullptr)},
                {"event_id", why.event_id},
                {"sequence", why.sequence},
                {"timestamp", why.timestamp.to_rfc3339()},
                {"changed_files_total",
                 why.changed_files_total ? nlohmann::json(*why.changed_files_total) : nlohmann::json(nullptr)},
                {"modified_files", why.modified_files},
                {"deleted_files", why.deleted_files},
            };
        }
        nlohmann::json failed = nullptr;
        if (folder.failed_scan) failed = {{"error", folder.failed_scan->error}, {"at", time_json(folder.failed_scan->at)}};
        folder_list.push_back({
            {"id", folder.id},
            {"path", folder.path},
            {"status", json_name(folder.status)},
            {"status_at", time_json(folder.status_at)},
            {"file_count", folder.file_count},
            {"first_scan_only", folder.first_scan_only},
            {"baseline", folder.baseline ? json_name(*folder.baseline) : std::string_view("none")},
            {"failed_scan", std::move(failed)},
            {"compromise", std::move(compromise)},
        });
    }
    nlohmann::json full_scan = nullptr;
    if (last_full_scan)
        full_scan = {{"at", last_full_scan->at.to_rfc3339()},
                     {"event_id", last_full_scan->event_id},
                     {"status", json_name(last_full_scan->status)}};
    nlohmann::json finding = nullptr;
    if (chain.recorded_finding) {
        const RecordedChainFinding& recorded = *chain.recorded_finding;
        finding = {{"kind", recorded.kind},
                   {"event_id", recorded.event_id},
                   {"sequence", recorded.sequence},
                   {"timestamp", recorded.timestamp.to_rfc3339()},
                   {"message", recorded.message}};
    }
    return {
        {"folders", std::move(folder_list)},
        {"last_full_scan", std::move(full_scan)},
        {"chain",
         {
             {"length", chain.length},
             {"recorded_finding", std::move(finding)},
             {"start_finding",
              chain.start_finding ? nlohmann::json(*chain.start_finding) : nlohmann::json(nullptr)},
             {"verification", json_name(chain.verification)},
             {"intact", chain.intact},
         }},
    };
}

}  // namespace oh
