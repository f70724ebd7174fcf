// The program's own start-up steps, run in this process without a display: the
// state and the start event come first, so a start that cannot open its window
// still leaves its app_start event, and a broken state stops before anything.
#include "app/program_steps.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace oh::app {
namespace {

namespace fs = std::filesystem;

class ProgramStartup : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test gets its own folder, named after the process and the test and emptied first,
        // so leftovers from an earlier run cannot change the outcome.
        root_ = fs::temp_directory_path() /
                ("halvek-startup-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_);
        ::setenv("HOME", root_.c_str(), 1);
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
            ::setenv(name, (root_ / name).c_str(), 1);
        // No window may open from a unit test, whatever the desktop it runs on.
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
    }
    void TearDown() override { fs::remove_all(root_); }

    // The data folder the tests expect the program to use under XDG_DATA_HOME.
    fs::path data_dir() const { return root_ / "XDG_DATA_HOME" / "ostrivan" / "OstrivanHalvek" / "data"; }

    nlohmann::json chain() const {
        std::ifstream in(data_dir() / "event_chain.json");
        // Throws if the chain file is missing or is not valid JSON.
        return nlohmann::json::parse(in);
    }

    fs::path root_;
};

TEST_F(ProgramStartup, WithoutADisplayTheBuildFailsAfterTheStartWasRecorded) {
    ProgramSteps steps(ProgramOptions{});
    std::ostringstream diagnostics;
    // Status 101 from the display error, yet the chain holds the start event, since state and that
    // event come before the window.
    EXPECT_EQ(run_startup(steps, diagnostics), 101);
    EXPECT_TRUE(diagnostics.str().starts_with("Error running Ostrivan Halvek: Setup(\"cannot open the display"))
        << diagnostics.str();
    const nlohmann::json events = chain();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["event_type"], "app_start");
    EXPECT_EQ(events[0]["message"], "Ostrivan Halvek started");
    EXPECT_EQ(events[0]["data"], (nlohmann::json{{"version", "1.0.0"}, {"chain_view", true}}));
}

TEST_F(ProgramStartup, AStateThatCannotBeLoadedStopsFirst) {
    fs::create_directories(data_dir());
    // A settings file with only one field cannot be read, so start-up stops at the state and
    // writes no event chain.
    std::ofstream(data_dir() / "settings.json") << "{\"auto_scan\": true}";
    ProgramSteps steps(ProgramOptions{});
    std::ostringstream diagnostics;
    EXPECT_EQ(run_startup(steps, diagnostics), 101);
    EXPECT_TRUE(diagnostics.str().starts_with("Failed to initialize app state: Serialization(")) << diagnostics.str();
    EXPECT_FALSE(fs::exists(data_dir() / "event_chain.json"));
}

TEST_F(ProgramStartup, ASecondProgramOnTheSameDataFolderStopsFirst) {
    ProgramSteps running(ProgramOptions{});
    std::ostringstream first;
    // The first program keeps its state, and with it the data folder, until the end of the test.
    ASSERT_TRUE(running.start_state(first)) << first.str();

    ProgramSteps second(ProgramOptions{});
    std::ostringstream diagnostics;
    EXPECT_EQ(run_startup(second, diagnostics), 101);
    EXPECT_EQ(diagnostics.str(),
              "Failed to initialize app state: Storage(\"Data directory is in use by another "
              "running instance: " +
                  data_dir().string() + "\")\n");
    EXPECT_EQ(chain().size(), 1u) << "the refused start recorded an event";
}

TEST(ProgramOptions, AutomationOnlyWithItsFlag) {
    char program[] = "ostrivan-halvek", flag[] = "--automation", other[] = "--automationx";
    char* with_flag[] = {program, flag};
    char* without[] = {program, other};
    EXPECT_TRUE(ProgramOptions::from_arguments(2, with_flag).automation);
    EXPECT_FALSE(ProgramOptions::from_arguments(2, without).automation);
    // With argc 1 only the program name is read, so the flag in the second slot is ignored; the
    // flag must match exactly, not as a prefix.
    EXPECT_FALSE(ProgramOptions::from_arguments(1, with_flag).automation);
}

}  // namespace
}  // namespace oh::app
