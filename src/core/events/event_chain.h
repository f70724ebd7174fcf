// The event chain: the audit trail in event_chain.json, loaded whole for one
// operation, appended to (every append rewrites the whole file, the stored
// events with the bytes they were read as) and dropped.
// It has no lock of its own: callers hold the application-state lock around
// load, appends and drop.
//
//   auto chain = EventChain::load(data_dir, settings.max_event_history);
//   auto event = chain->add_event(EventType::PathAdded, Severity::Info, msg, data, key, clock);
//   ChainVerification check = chain->verify(key);
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "core/events/chain_cache.h"
#include "core/events/chain_event.h"
#include "core/events/chain_text.h"
#include "core/events/chain_views.h"
#include "core/events/event_kinds.h"

namespace oh {

class Clock;
class SigningKey;

class EventChain {
public:
    static constexpr const char* file_name = "event_chain.json";

    // Reads <data_dir>/event_chain.json. A missing file is an empty chain (and
    // nothing is created). Io when the file cannot be read or is not UTF-8,
    // Serialization when its JSON is refused. No hash, link or signature is
    // checked here. With a cache, a file that holds exactly the bytes kept
    // there gives the kept events.
    static Result<EventChain> load(const std::filesystem::path& data_dir, uint64_t max_events,
                                   ChainCache* cache = nullptr);

    // A chain in memory for the given file (nothing is read or written).
    EventChain(std::filesystem::path file_path, uint64_t max_events, std::vector<ChainEvent> events = {});

    // Appends one event linked to the last one and stamped with the clock's time,
    // signed when a key is given,
    // trims the oldest beyond max_events, and rewrites the file atomically.
    // Returns the appended event, even when trimming dropped it. On a failed
    // write the event stays in events() and the error is returned.
    Result<ChainEvent> add_event(EventType event_type, Severity severity, std::string message,
                                 std::optional<nlohmann::json> data, const SigningKey* signing_key,
                                 Clock& clock);

    // Recomputes every hash and checks every link; with a key, also checks
    // every event's signature against the key's public half (a missing one
    // fails too). A first event that carries a prev_hash passes as what
    // trimming leaves, unless its sequence is 0: the chain alone can't tell a
    // trimmed head from a cut one. Never fails: each damaged event gets one
    // message, "Event <id> (seq <n>): ...".
    ChainVerification verify(const SigningKey* signing_key = nullptr) const;

    ChainStats stats() const;

    const std::vector<ChainEvent>& events() const { return events_; }
    const std::filesystem::path& file_path() const { return file_path_; }
    uint64_t max_events() const { return max_events_; }
    // Whether load found the file (an empty chain may be a missing file or "[]").
    bool found_on_disk() const { return found_on_disk_; }

    // Hands the events, with the file's bytes that hold them, to `cache` for
    // the next load; nothing when the file is not known to hold them.
    void keep_in(ChainCache& cache) &&;

private:
    std::vector<ChainEvent> events_;
    ChainText text_;  // the file's text when it holds exactly events_
    std::filesystem::path file_path_;
    uint64_t max_events_ = 0;
    bool found_on_disk_ = false;
};

}  // namespace oh
