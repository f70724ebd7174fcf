// Start-up as a function that returns the exit status, so that every road
// through it can be tested with fake steps and no display:
//   1-3 state, its lock and the start event   (a failed load: 101, report by the step)
//   4   framework set-up: plug-ins, managed state, dispatcher
//   5   the built-in configuration, on its own thread with an 8 MiB stack
//   6   the application                        ("Error running Ostrivan Halvek: ")
//   7   the event loop, which opens the window ("Failed to setup app: ")
// Closing the window ends it with 0.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <ostream>
#include <string>

#include "shell/framework_error.h"

namespace oh::app {

inline constexpr std::size_t configuration_stack_size = 8 * 1024 * 1024;
inline constexpr const char* configuration_thread_name = "halvek-config";
inline constexpr const char* configuration_failed_line =
    "the built-in configuration failed while it was being created";

class StartupSteps {
public:
    virtual ~StartupSteps() = default;
    // False when start-up must stop; the step has written its report.
    virtual bool start_state(std::ostream& diagnostics) = 0;
    virtual void set_up_framework() = 0;
    // Runs on the configuration thread.
    virtual std::expected<void, std::string> build_configuration() = 0;
    virtual std::expected<void, shell::FrameworkError> build_application() = 0;
    virtual std::expected<void, shell::FrameworkError> run_event_loop() = 0;
};

// Runs `work` on a new thread with the given name and stack size and waits for
// it: 0, or the error number when the thread could not be created.
using ThreadStarter = std::function<int(const char* name, std::size_t stack_size, std::function<void()> work)>;
int run_on_new_thread(const char* name, std::size_t stack_size, std::function<void()> work);

// The debug text of an operating-system error: Os { code: N, message: "..." }.
std::string os_error_debug(int error_number);

int run_startup(StartupSteps& steps, std::ostream& diagnostics,
                const ThreadStarter& start_thread = run_on_new_thread);

}  // namespace oh::app
