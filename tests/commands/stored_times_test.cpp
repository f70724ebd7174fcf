// Every time the commands store (a directory's added_at and last_scan, each
// event's timestamp, the last full scan) comes from the clock port, so a test
// that sets the clock knows every one of them.
#include <gtest/gtest.h>

#include "commands/command_test_fixture.h"

namespace oh::testing {
namespace {

class StoredTimesTest : public CommandTest {};

TEST_F(StoredTimesTest, EveryStoredTimeIsTheClocksTime) {
    // Far from the real time, so that a time read anywhere else shows.
    clock_.time = DateTime::from_civil(2031, 7, 9, 1, 2, 3, 456);
    const std::string id = protect(make_tree("tree", {{"a.txt", "a"}}));
    struct Step {
        const char* command;
        nlohmann::json args;
    };
    const Step steps[] = {
        {"scan_integrity", nlohmann::json::object()},
        {"scan_path", {{"pathId", id}}},
        {"update_settings", {{"settings", nlohmann::json::parse(Settings::defaults().to_json())}}},
        {"verify_event_chain", nlohmann::json::object()},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.command);
        clock_.time = DateTime{clock_.time.seconds + 60, clock_.time.nanos};
        const size_t before = chain_events().size();
        ok(step.command, step.args);
        const std::vector<ChainEvent> events = chain_events();
        for (size_t i = before; i < events.size(); ++i) EXPECT_EQ(events[i].timestamp, clock_.time) << i;
        if (std::string_view(step.command).starts_with("scan")) {
            EXPECT_EQ(state().protected_paths.front().last_scan, clock_.time);
        }
    }
    EXPECT_EQ(state().protected_paths.front().added_at, DateTime::from_civil(2031, 7, 9, 1, 2, 3, 456));
    EXPECT_EQ(chain_events().front().timestamp, DateTime::from_civil(2031, 7, 9, 1, 2, 3, 456));
}

}  // namespace
}  // namespace oh::testing
