/*
 * Runs the start-up steps in a fixed order and stops at the first failure with
 * kStartupFailureExitStatus and a report on diagnostics. The configuration step runs on a thread
 * started through start_thread with its own stack size; that thread is joined before its result is
 * read, so its work may capture locals by reference.
 */
#include "app/startup.h"

#include <pthread.h>

#include <cstring>
#include <exception>
#include <memory>

#include "commands/startup_state.h"
#include "core/text/debug_text.h"

namespace oh::app {

namespace {

struct ThreadWork {
    const char* name;
    std::function<void()> work;
};

// data points at a ThreadWork on the creating thread's stack, which stays valid because the
// creator joins.
void* thread_main(void* data) {
    auto* job = static_cast<ThreadWork*>(data);
    pthread_setname_np(pthread_self(), job->name);
    job->work();
    return nullptr;
}

}  // namespace

int run_on_new_thread(const char* name, std::size_t stack_size, std::function<void()> work) {
    // std::thread cannot choose its stack size, hence pthreads.
    pthread_attr_t attributes;
    if (int error = pthread_attr_init(&attributes); error != 0) return error;
    // A failed stack-size setting skips pthread_create, but the attributes are still destroyed
    // before its error is returned.
    int error = pthread_attr_setstacksize(&attributes, stack_size);
    ThreadWork job{name, std::move(work)};
    pthread_t thread;
    if (error == 0) error = pthread_create(&thread, &attributes, thread_main, &job);
    pthread_attr_destroy(&attributes);
    if (error != 0) return error;
    return pthread_join(thread, nullptr);
}

std::string os_error_debug(int error_number) {
    return "Os { code: " + std::to_string(error_number) + ", message: " + debug_quoted(std::strerror(error_number)) +
           " }";
}

int run_startup(StartupSteps& steps, std::ostream& diagnostics, const ThreadStarter& start_thread) {
    if (!steps.start_state(diagnostics)) return kStartupFailureExitStatus;
    steps.set_up_framework();

    // Starts as a failure, so a starter that returns 0 without running the work still stops
    // start-up.
    std::expected<void, std::string> configuration = std::unexpected(std::string("not built"));
    const int thread_error = start_thread(configuration_thread_name, configuration_stack_size, [&] {
        try {
            configuration = steps.build_configuration();
        } catch (const std::exception& error) {
            configuration = std::unexpected(std::string(error.what()));
        }
    });
    if (thread_error != 0) {
        diagnostics << "unable to create thread with 8MiB stack: " << os_error_debug(thread_error) << "\n";
        return kStartupFailureExitStatus;
    }
    if (!configuration) {
        diagnostics << configuration.error() << "\n" << configuration_failed_line << "\n";
        return kStartupFailureExitStatus;
    }

    if (auto built = steps.build_application(); !built) {
        diagnostics << "Error running Ostrivan Halvek: " << built.error().debug() << "\n";
        return kStartupFailureExitStatus;
    }
    if (auto ran = steps.run_event_loop(); !ran) {
        diagnostics << "Failed to setup app: " << ran.error().display() << "\n";
        return kStartupFailureExitStatus;
    }
    return 0;
}

}  // namespace oh::app
