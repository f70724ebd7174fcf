// The application state as every command sees it: the one AppState behind the
// one reader-writer lock, which serves waiting calls in arrival order. Shared
// by a reference-counted handle.
#pragma once

#include <memory>

#include "commands/state_lock.h"
#include "core/storage/app_state.h"

namespace oh {

struct SharedState {
    explicit SharedState(AppState loaded) : state(std::move(loaded)) {}

    StateLock lock;
    AppState state;  // touch only while holding `lock` in the mode the command needs
};

using SharedStateHandle = std::shared_ptr<SharedState>;

}  // namespace oh
