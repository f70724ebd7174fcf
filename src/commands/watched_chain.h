// The event chain as every command uses it: loaded from the state's data folder
// with its history limit, under the state lock the command holds, and checked
// against what this run knows of it (ChainWatch, kept beside the state).
//
// A cut found that way is written into the chain by the first append to it,
// before the command's own event, as one critical security_alert:
//   "Event chain cut: <n> events up to #<seq> written in this session are missing"
//   data {"chain": "cut", "last_known_hash", "last_known_id",
//         "last_known_sequence", "missing_events"}
// (a rewritten last known event: "Event chain changed: event <id> (seq <n>)
// written in this session was changed", data {"chain": "changed", the three
// last_known_* members}). So the finding survives a restart, although the
// chain after it links up again. Every successful append moves the run's
// knowledge on to the newest event.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "core/events/chain_watch.h"
#include "core/events/event_chain.h"
#include "core/storage/app_state.h"

namespace oh {

class Clock;

class WatchedChain {
public:
    // Io or Serialization as EventChain::load fails; a load that succeeds has
    // been checked. Appends are signed with the state's key when it has one.
    static Result<WatchedChain> load(const AppState& state, ChainWatch& watch);

    // Records every finding not yet recorded, then appends the event.
    Result<ChainEvent> append(EventType type, Severity severity, std::string message,
                              std::optional<nlohmann::json> data, Clock& clock);

    // The chain's own verification (with the state's key) and every finding
    // of this run after its per-event messages: a chain found cut answers
    // invalid for the rest of the run. The verified chain is what the run
    // knows from now on.
    ChainVerification verify();

    const EventChain& chain() const { return chain_; }

    // The chain goes back to the run's watch for the next load.
    ~WatchedChain();
    WatchedChain(WatchedChain&& other) noexcept
        : chain_(std::move(other.chain_)), watch_(std::exchange(other.watch_, nullptr)), key_(other.key_) {}
    WatchedChain& operator=(WatchedChain&&) = delete;

private:
    WatchedChain(EventChain chain, ChainWatch& watch, const SigningKey* key)
        : chain_(std::move(chain)), watch_(&watch), key_(key) {}

    Result<ChainEvent> append_and_note(EventType type, Severity severity, std::string message,
                                       std::optional<nlohmann::json> data, Clock& clock);

    EventChain chain_;
    ChainWatch* watch_;
    const SigningKey* key_;
};

}  // namespace oh
