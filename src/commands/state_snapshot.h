// The reply of `initialize`: a copy of the shown part of the state, a summary
// counted over the protected directories, the newest event summaries and the
// facts the page's statuses are drawn from (status_facts.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/path_record.h"
#include "commands/status_facts.h"
#include "core/events/chain_views.h"
#include "core/records.h"
#include "core/storage/app_state.h"

namespace oh {

struct StateSnapshot {
    std::vector<PathRecord> protected_paths;
    Settings settings;
    IntegrityStatus integrity_status = IntegrityStatus::Unknown;
    std::optional<DateTime> last_scan_time;
    bool event_chain_valid = true;

    // `chain_valid` as the run tells it (see event_chain_valid in shared_state.h).
    static StateSnapshot of(const AppState& state, bool chain_valid);
    std::string to_json() const;
};

struct IntegritySummary {
    uint64_t total_paths = 0;
    uint64_t total_files = 0;
    uint64_t verified_paths = 0;
    uint64_t compromised_paths = 0;
    uint64_t unknown_paths = 0;
    IntegrityStatus overall_status = IntegrityStatus::Unknown;

    // Compromised when any directory is; unknown when every directory is (or
    // there is none); verified otherwise. A scanning directory counts only in
    // the totals.
    static IntegritySummary of(const std::vector<ProtectedPath>& paths);
    std::string to_json() const;
};

struct InitializeResponse {
    StateSnapshot state;
    IntegritySummary summary;
    std::vector<EventSummary> recent_events;
    StatusFacts facts;

    std::string to_json() const;
};

}  // namespace oh
