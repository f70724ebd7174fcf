// Start-up up to the window, shared by the program and the test host: load the
// application state (holding the data directory against a second instance for
// as long as the state lives), put it behind its lock and record the start in
// the event chain, stamped by `clock`. On a failed load the report "Failed to
// initialize app state: " and the error's debug text go to `diagnostics` as one
// line (for a signing key that cannot be unlocked, followed by a line saying
// what to do), and the caller ends the process with `kStartupFailureExitStatus`.
#pragma once

#include <expected>
#include <memory>
#include <ostream>

namespace oh {

class Clock;
struct SharedState;

inline constexpr int kStartupFailureExitStatus = 101;

// The state handle, or the exit status to end with.
std::expected<std::shared_ptr<SharedState>, int> start_app_state(std::ostream& diagnostics, Clock& clock);

}  // namespace oh
