#include <gtest/gtest.h>

#include <sstream>

#include "commands/command_test_fixture.h"
#include "commands/startup_state.h"

namespace oh::testing {
namespace {

class StartupTest : public CommandTest {};

TEST_F(StartupTest, RecordsOneSignedStartEvent) {
    std::ostringstream diagnostics;
    auto started = start_app_state(diagnostics);
    ASSERT_TRUE(started);
    EXPECT_EQ(diagnostics.str(), "");
    std::vector<ChainEvent> events = chain_events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].event_type, EventType::AppStart);
    EXPECT_EQ(events[0].severity, Severity::Info);
    EXPECT_EQ(events[0].message, "Ostrivan Halvek started");
    EXPECT_EQ(events[0].data, (nlohmann::json{{"version", "1.0.0"}}));
    EXPECT_EQ(events[0].sequence, 0u);
    ASSERT_TRUE(events[0].signature);
    EXPECT_EQ(events[0].signature->size(), 88u);
    EXPECT_EQ((*started)->state.data_dir, data_dir_);
}

TEST_F(StartupTest, UnreadableChainDoesNotStopTheStart) {
    write_text(data_dir_ / "event_chain.json", "[{]");
    std::ostringstream diagnostics;
    EXPECT_TRUE(start_app_state(diagnostics));
    EXPECT_EQ(read_text(data_dir_ / "event_chain.json"), "[{]");
}

TEST_F(StartupTest, HistoryLimitZeroLeavesAnEmptyChain) {
    Settings settings = Settings::defaults();
    settings.max_event_history = 0;
    write_text(data_dir_ / "settings.json", settings.to_json_pretty());
    std::ostringstream diagnostics;
    EXPECT_TRUE(start_app_state(diagnostics));
    EXPECT_EQ(read_text(data_dir_ / "event_chain.json"), "[]");
}

TEST_F(StartupTest, FailedLoadReportsTheDebugTextAndExitStatus) {
    write_text(data_dir_ / "settings.json", "{}");
    std::ostringstream diagnostics;
    auto started = start_app_state(diagnostics);
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), 101);
    EXPECT_EQ(diagnostics.str(), "Failed to initialize app state: Serialization(\"missing field `auto_scan` at line 1 column 2\")\n");
    EXPECT_FALSE(fs::exists(data_dir_ / "event_chain.json"));
}

}  // namespace
}  // namespace oh::testing
