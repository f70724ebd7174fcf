/*
 * Builds the parts of the initialize reply, a snapshot of the shown state and a summary counted
 * over the protected paths, and writes each as JSON text by hand. Nested values come from the
 * serialisers of PathRecord, Settings, EventSummary and StatusFacts, and keys come out in the
 * order they are written here.
 */
#include "commands/state_snapshot.h"

#include "commands/command_support.h"

namespace oh {

StateSnapshot StateSnapshot::of(const AppState& state, bool chain_valid) {
    return StateSnapshot{PathRecord::all_of(state), state.settings, state.integrity_status,
                         state.last_scan_time, chain_valid};
}

std::string StateSnapshot::to_json() const {
    std::string out = "{\"protected_paths\":";
    out += PathRecord::list_to_json(protected_paths);
    out += ",\"settings\":";
    out += settings.to_json();
    out += ",\"integrity_status\":\"";
    out += json_name(integrity_status);
    out += "\",\"last_scan_time\":";
    out += json_date_time(last_scan_time);
    out += ",\"event_chain_valid\":";
    out += json_bool(event_chain_valid);
    out += '}';
    return out;
}

// Every path adds to total_paths and to total_files whatever its status.
IntegritySummary IntegritySummary::of(const std::vector<ProtectedPath>& paths) {
    IntegritySummary summary;
    for (const ProtectedPath& path : paths) {
        ++summary.total_paths;
        summary.total_files += path.file_count;
        switch (path.status) {
            case IntegrityStatus::Verified: ++summary.verified_paths; break;
            case IntegrityStatus::Compromised: ++summary.compromised_paths; break;
            case IntegrityStatus::Unknown: ++summary.unknown_paths; break;
            case IntegrityStatus::Scanning: break;
        }
    }
    // Worked cases: no paths gives 0 == 0, so Unknown. Verified and Unknown gives Verified.
    // Unknown and Scanning gives 1 unknown of 2, so Verified. One Compromised path makes the whole
    // summary Compromised.
    if (summary.compromised_paths > 0)
        summary.overall_status = IntegrityStatus::Compromised;
    else if (summary.unknown_paths == summary.total_paths)
        summary.overall_status = IntegrityStatus::Unknown;
    else
        summary.overall_status = IntegrityStatus::Verified;
    return summary;
}

std::string IntegritySummary::to_json() const {
    std::string out = "{\"total_paths\":" + std::to_string(total_paths);
    out += ",\"total_files\":" + std::to_string(total_files);
    out += ",\"verified_paths\":" + std::to_string(verified_paths);
    out += ",\"compromised_paths\":" + std::to_string(compromised_paths);
    out += ",\"unknown_paths\":" + std::to_string(unknown_paths);
    out += ",\"overall_status\":\"";
    out += json_name(overall_status);
    out += "\"}";
    return out;
}

std::string InitializeResponse::to_json() const {
    return "{\"state\":" + state.to_json() + ",\"summary\":" + summary.to_json() +
           ",\"recent_events\":" + EventSummary::list_to_json(recent_events) + ",\"facts\":" + facts.to_json().dump() +
           "}";
}

}  // namespace oh
