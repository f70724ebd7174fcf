// The facts every status on the page is drawn from, derived here from what is
// stored: the folder records, their baselines as checked, and the whole event
// chain (never a page of it), with the little this run knows of the chain
// beside them. The page maps each fact to words and infers none of its own, so
// a fact older than any page of events, or one only the records keep, still
// shows after a restart.
//
//   folders[]      per protected folder: status and when, whether its last scan
//                  was its first or failed (and with what), its baseline's
//                  state, and why it is compromised (its newest alert)
//   last_full_scan the newest scan_completed anywhere in the chain
//   chain          its length, the newest finding recorded in it, what this
//                  start found, the last verification of this run and
//                  whether every load since found the chain as the run left it
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/events/chain_event.h"
#include "core/integrity/baseline_check.h"
#include "core/records.h"

namespace oh {

class EventChain;
struct SharedState;

// What the folder's newest security_alert says about why it is compromised.
struct CompromiseFact {
    std::optional<std::string> reason;  // absent in alerts written before they named it
    std::string event_id;
    uint64_t sequence = 0;
    DateTime timestamp;
    std::optional<uint64_t> changed_files_total;
    uint64_t modified_files = 0;
    uint64_t deleted_files = 0;
};

struct FailedScanFact {
    std::string error;
    std::optional<DateTime> at;
};

struct FolderFact {
    std::string id;
    std::string path;
    IntegrityStatus status = IntegrityStatus::Unknown;
    std::optional<DateTime> status_at;
    uint64_t file_count = 0;
    bool first_scan_only = false;
    std::optional<BaselineState> baseline;  // absent: never scanned
    std::optional<FailedScanFact> failed_scan;
    std::optional<CompromiseFact> compromise;
};

struct FullScanFact {
    DateTime at;
    std::string event_id;
    IntegrityStatus status = IntegrityStatus::Unknown;
};

struct RecordedChainFinding {
    std::string kind;  // the alert's `chain` member: cut, changed, missing, empty, view_missing, ...
    std::string event_id;
    uint64_t sequence = 0;
    DateTime timestamp;
    std::string message;
};

enum class VerificationFact { NotRun, Passed, Failed };

struct ChainFact {
    uint64_t length = 0;
    std::optional<RecordedChainFinding> recorded_finding;
    std::optional<std::string> start_finding;
    VerificationFact verification = VerificationFact::NotRun;
    bool intact = true;
};

struct StatusFacts {
    std::vector<FolderFact> folders;
    std::optional<FullScanFact> last_full_scan;
    ChainFact chain;

    // Under the caller's hold of the state lock, with the chain it just loaded.
    static StatusFacts of(const SharedState& shared, const EventChain& chain);
    nlohmann::json to_json() const;
};

}  // namespace oh
