// The application state as every command sees it: the one AppState behind the
// one reader-writer lock, which serves waiting calls in arrival order, and
// beside it the event chain as this run holds it. Shared by a
// reference-counted handle.
#pragma once

#include <memory>
#include <optional>

#include "commands/state_lock.h"
#include "core/events/chain_store.h"
#include "core/events/chain_watch.h"
#include "core/storage/app_state.h"

namespace oh {

struct SharedState {
    explicit SharedState(AppState loaded) : state(std::move(loaded)) {}

    StateLock lock;
    AppState state;  // touch only while holding `lock` in the mode the command needs
    // Run state, never saved: what this run knows of the chain, checked and
    // moved on by every load and append (see watched_chain.h), and the run's
    // one copy of the chain's bytes between commands (chain_store.h). Both are
    // used under `lock` in either mode.
    ChainWatch chain_watch;
    ChainStore chain_store;
    // The outcome of this run's last verification, for the page's facts;
    // touched under `lock`.
    std::optional<bool> chain_verification_passed;
};

// Whether the chain may be shown as valid: the last verification passed and
// no load since has found a cut.
inline bool event_chain_valid(const SharedState& shared) {
    return shared.state.event_chain_valid && shared.chain_watch.intact();
}

using SharedStateHandle = std::shared_ptr<SharedState>;

}  // namespace oh
