/*
 * Checks the order in which run_startup runs its steps, and what it writes and returns when each
 * step fails, using fake steps that record their names. The order is state, framework,
 * configuration, application, then the event loop. The first failure stops all later steps and
 * gives status 101, while a full run gives 0. The configuration must be built on a thread named
 * "halvek-config" with at least an eight-mebibyte stack. A thread starter that refuses stops
 * start-up before the configuration runs, and an exception from the configuration step is reported
 * like a returned failure.
 */
#include "app/startup.h"

#include <pthread.h>

#include <cerrno>
#include <sstream>

#include <gtest/gtest.h>

namespace oh::app {
namespace {

// Start-up steps that record the order they ran in and fail where told.
struct FakeSteps final : StartupSteps {
    // The step that fails; Window fails inside the event-loop step.
    enum class FailAt { Nothing, State, Configuration, Application, Window };
    FailAt fail_at = FailAt::Nothing;
    std::vector<std::string> ran;
    // Filled in by build_configuration from the thread it runs on, so tests can see the stack size
    // and name run_startup gave it.
    size_t configuration_stack = 0;
    std::string configuration_thread;

    bool start_state(std::ostream& diagnostics) override {
        ran.push_back("state");
        if (fail_at != FailAt::State) return true;
        diagnostics << "Failed to initialize app state: Crypto(\"DPAPI decryption failed\")\n";
        return false;
    }
    void set_up_framework() override { ran.push_back("framework"); }
    std::expected<void, std::string> build_configuration() override {
        ran.push_back("configuration");
        pthread_attr_t attributes;
        // If the attributes cannot be read, the stack size stays 0 and the eight-mebibyte check
        // fails.
        if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
            pthread_attr_getstacksize(&attributes, &configuration_stack);
            pthread_attr_destroy(&attributes);
        }
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        configuration_thread = name;
        if (fail_at == FailAt::Configuration) return std::unexpected(std::string("invalid built-in configuration: x"));
        return {};
    }
    std::expected<void, shell::FrameworkError> build_application() override {
        ran.push_back("application");
        if (fail_at == FailAt::Application)
            return std::unexpected(shell::FrameworkError{"Setup", "cannot open the display"});
        return {};
    }
    std::expected<void, shell::FrameworkError> run_event_loop() override {
        ran.push_back("loop");
        if (fail_at == FailAt::Window)
            return std::unexpected(shell::FrameworkError{"Setup", "window `main` has no page address"});
        return {};
    }
};

struct StartupCase {
    FakeSteps::FailAt fail_at;
    int status;
    const char* report;
    std::vector<std::string> ran;
};

TEST(Startup, EachFailureHasItsReportAndStatus) {
    // Each case gives the status, the text written and the steps that ran; a configuration failure
    // adds a second fixed line after the step's own text.
    const StartupCase cases[] = {
        {FakeSteps::FailAt::Nothing, 0, "", {"state", "framework", "configuration", "application", "loop"}},
        {FakeSteps::FailAt::State, 101, "Failed to initialize app state: Crypto(\"DPAPI decryption failed\")\n",
         {"state"}},
        {FakeSteps::FailAt::Configuration, 101,
         "invalid built-in configuration: x\nthe built-in configuration failed while it was being created\n",
         {"state", "framework", "configuration"}},
        {FakeSteps::FailAt::Application, 101,
         "Error running Ostrivan Halvek: Setup(\"cannot open the display\")\n",
         {"state", "framework", "configuration", "application"}},
        {FakeSteps::FailAt::Window, 101, "Failed to setup app: window `main` has no page address\n",
         {"state", "framework", "configuration", "application", "loop"}},
    };
    for (const StartupCase& c : cases) {
        FakeSteps steps;
        steps.fail_at = c.fail_at;
        std::ostringstream diagnostics;
        EXPECT_EQ(run_startup(steps, diagnostics), c.status) << c.report;
        EXPECT_EQ(diagnostics.str(), c.report);
        EXPECT_EQ(steps.ran, c.ran) << c.report;
    }
}

TEST(Startup, TheConfigurationIsBuiltOnANamedThreadWithAnEightMebibyteStack) {
    FakeSteps steps;
    std::ostringstream diagnostics;
    ASSERT_EQ(run_startup(steps, diagnostics), 0);
    EXPECT_GE(steps.configuration_stack, 8u * 1024 * 1024);
    EXPECT_EQ(steps.configuration_thread, "halvek-config");
}

TEST(Startup, AThreadThatCannotBeCreatedStopsBeforeTheApplication) {
    FakeSteps steps;
    std::ostringstream diagnostics;
    size_t asked_stack = 0;
    // Records the stack size asked for and refuses with EAGAIN instead of starting a thread.
    const ThreadStarter refuse = [&](const char*, size_t stack, std::function<void()>) {
        asked_stack = stack;
        return EAGAIN;
    };
    EXPECT_EQ(run_startup(steps, diagnostics, refuse), 101);
    // 8 × 1024 × 1024 = 8388608 bytes.
    EXPECT_EQ(asked_stack, 8388608u);
    // The refusal code is reported in full; 11 is EAGAIN's value on Linux.
    EXPECT_EQ(diagnostics.str(), "unable to create thread with 8MiB stack: Os { code: 11, message: \"Resource "
                                 "temporarily unavailable\" }\n");
    // Configuration never ran, so no later step did either.
    EXPECT_EQ(steps.ran, (std::vector<std::string>{"state", "framework"}));
}

TEST(Startup, AConfigurationThatThrowsIsReportedLikeAFailure) {
    struct Throwing final : StartupSteps {
        bool start_state(std::ostream&) override { return true; }
        void set_up_framework() override {}
        std::expected<void, std::string> build_configuration() override { throw std::bad_alloc(); }
        std::expected<void, shell::FrameworkError> build_application() override { return {}; }
        std::expected<void, shell::FrameworkError> run_event_loop() override { return {}; }
    } steps;
    std::ostringstream diagnostics;
    EXPECT_EQ(run_startup(steps, diagnostics), 101);
    // The exception's text takes the place of the step's error text and is followed by the same
    // fixed line.
    EXPECT_EQ(diagnostics.str(), "std::bad_alloc\nthe built-in configuration failed while it was being created\n");
}

}  // namespace
}  // namespace oh::app
