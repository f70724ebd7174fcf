// The application state as every command sees it: the one AppState behind the
// one reader-writer lock, which serves waiting calls in arrival order, and
// beside it what this run knows of the event chain. Shared by a
// reference-counted handle.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "commands/state_lock.h"
#include "core/events/chain_watch.h"
#include "core/storage/app_state.h"

namespace oh {

struct SharedState {
    explicit SharedState(AppState loaded) : state(std::move(loaded)) {}

    StateLock lock;
    AppState state;  // touch only while holding `lock` in the mode the command needs
    // Run state, never saved: checked and moved on by every load and append of
    // the chain (see watched_chain.h), which happen under `lock` in either mode.
    ChainWatch chain_watch;
    // What the check at start found of the chain (the `chain` kind of the
    // alert it recorded), and the outcome of this run's last verification.
    // Run state like the watch, touched under `lock`.
    std::optional<std::string> chain_start_finding;
    std::optional<bool> chain_verification_passed;
};

// Whether the chain may be shown as valid: the last verification passed and
// no load since has found a cut.
inline bool event_chain_valid(const SharedState& shared) {
    return shared.state.event_chain_valid && shared.chain_watch.intact();
}

using SharedStateHandle = std::shared_ptr<SharedState>;

}  // namespace oh
