// The event chain as every command uses it: loaded from the state's data folder
// with its history limit, under the state lock the command holds, through the
// run's one in-memory copy of it (ChainStore), and checked against what this
// run knows of it (ChainWatch, both kept in the shared state).
//
// A cut found that way is written into the chain by the next append to it, in
// the same write and before the command's own event, as one critical
// security_alert:
//   "Event chain cut: <n> events up to #<seq> written in this session are missing"
//   data {"chain": "cut", "cut_ends": "newest"|"oldest"|"both",
//         "found": "running"|"start", "last_known_hash", "last_known_id",
//         "last_known_sequence", "missing_events"; at the oldest end also
//         "oldest_known_hash", "oldest_known_id", "oldest_known_sequence"}
// (a rewritten known event: "Event chain changed: event <id> (seq <n>) written
// in this session was changed", data {"chain": "changed", "found", the three
// last_known_* members}; the kept view missing or unreadable at start: "Event
// chain view was missing at start", data {"chain": "view_missing",
// "chain_length"}, or "... unreadable at start: <why>", with "error"). So the
// finding survives a restart, although the chain after it links up again.
// Every successful append moves the run's knowledge on to the newest event.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "core/events/chain_store.h"
#include "core/events/chain_watch.h"
#include "core/events/event_chain.h"
#include "core/storage/app_state.h"

namespace oh {

class Clock;
struct SharedState;

class WatchedChain {
public:
    // Io or Serialization as EventChain::load fails; a load that succeeds has
    // been checked. Appends are signed with the state's key when it has one.
    static Result<WatchedChain> load(const AppState& state, ChainWatch& watch, ChainStore& store);
    static Result<WatchedChain> load(SharedState& shared);

    // Records every finding not yet recorded, then appends the event: one write.
    Result<ChainEvent> append(EventType type, Severity severity, std::string message,
                              std::optional<nlohmann::json> data, Clock& clock);

    // The start's write: `started` first, then every finding not yet recorded,
    // then `also`, all in one write, so that no start event lands without
    // what the start found. Gives the events written, in that order.
    Result<std::vector<ChainEvent>> record_start(NewEvent started, std::vector<NewEvent> also, Clock& clock);

    // The chain's own verification (with the state's key) and every finding
    // of this run after its per-event messages: a chain found cut answers
    // invalid for the rest of the run. The verified chain is what the run
    // knows from now on.
    ChainVerification verify();

    // Whether verify() would pass now and the chain agrees with its kept view
    // on disk, without moving on what the run knows.
    bool passes() const;

    const EventChain& chain() const { return chain_; }

    // The chain goes back to the run's store for the next load.
    ~WatchedChain();
    WatchedChain(WatchedChain&& other) noexcept
        : chain_(std::move(other.chain_)),
          watch_(std::exchange(other.watch_, nullptr)),
          store_(std::exchange(other.store_, nullptr)),
          key_(other.key_) {}
    WatchedChain& operator=(WatchedChain&&) = delete;

private:
    WatchedChain(EventChain chain, ChainWatch& watch, ChainStore& store, const SigningKey* key)
        : chain_(std::move(chain)), watch_(&watch), store_(&store), key_(key) {}

    Result<std::vector<ChainEvent>> append_and_note(std::vector<NewEvent> events,
                                                    const std::vector<ChainFinding>& findings, Clock& clock);

    EventChain chain_;
    ChainWatch* watch_;
    ChainStore* store_;
    const SigningKey* key_;
};

// The event that records a finding.
NewEvent finding_event(const ChainFinding& finding);

}  // namespace oh
