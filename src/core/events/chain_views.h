// The read-only views of a loaded chain: the outcome of a verification, the
// statistics, and the short form of an event that the page is given. Each
// writes itself as compact JSON, every member present, absent ones as null.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/events/chain_event.h"
#include "core/text/datetime.h"

namespace oh {

struct ChainVerification {
    bool valid = true;
    uint64_t total_events = 0;
    uint64_t verified_events = 0;
    std::optional<uint64_t> first_invalid_sequence;
    std::vector<std::string> errors;  // one per failing event, in file order

    std::string to_json() const;
    friend bool operator==(const ChainVerification&, const ChainVerification&) = default;
};

struct ChainStats {
    uint64_t total_events = 0;
    std::optional<DateTime> first_event_time;
    std::optional<DateTime> last_event_time;
    // CamelCase kind name -> count, only kinds that occur. The JSON object's key
    // order is not part of the contract.
    std::unordered_map<std::string, uint64_t> event_counts;

    std::string to_json() const;
    friend bool operator==(const ChainStats&, const ChainStats&) = default;
};

struct EventSummary {
    std::string id;
    uint64_t sequence = 0;
    DateTime timestamp;
    std::string event_type;  // CamelCase kind in lower case: "scancompleted"
    std::string severity;    // "info", "warning", "error", "critical"
    std::string message;
    bool has_signature = false;  // the member is present, whatever it holds
    // The event's data as stored, so that the page can show what an event was
    // about (which files an alert found changed) also after a restart.
    std::optional<nlohmann::json> data;

    static EventSummary from_event(const ChainEvent& event);

    std::string to_json() const;
    static std::string list_to_json(const std::vector<EventSummary>& list);
    friend bool operator==(const EventSummary&, const EventSummary&) = default;
};

// Summaries of the chosen events, in the order given (callers pick and order them).
std::vector<EventSummary> summarize_events(std::span<const ChainEvent* const> events);

}  // namespace oh
