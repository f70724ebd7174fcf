// Start-up up to the window, shared by the program and the test host: load the
// application state, put it behind its lock and record the start in the event
// chain. On a failed load the report "Failed to initialize app state: " and the
// error's debug text go to `diagnostics` as one line, and the caller ends the
// process with `kStartupFailureExitStatus`.
#pragma once

#include <expected>
#include <memory>
#include <ostream>

namespace oh {

struct SharedState;

inline constexpr int kStartupFailureExitStatus = 101;

// The state handle, or the exit status to end with.
std::expected<std::shared_ptr<SharedState>, int> start_app_state(std::ostream& diagnostics);

}  // namespace oh
