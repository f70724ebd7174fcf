/*
 * Tests the get_settings and update_settings commands against the settings file and the event
 * chain. Each test starts from the fixture's data directory, sends settings through `run`, `ok` or
 * `error_of`, and checks the reply text, the stored `settings.json`, the in-memory state and the
 * chain's events. A good update is expected to save the settings and append one SettingsChanged
 * event; a rejected or failed update is expected to append nothing.
 */
#include <gtest/gtest.h>

#include "commands/command_test_fixture.h"

namespace oh::testing {
namespace {

class SettingsTest : public CommandTest {
protected:
    // Eight members, in the order the test expects them back. `max_event_history` of 7 lets a
    // later test tell a changed limit from this one.
    static nlohmann::json custom_settings() {
        return nlohmann::json::parse(R"({"auto_scan":true,"scan_interval_minutes":0,"notify_on_change":false,
            "notify_on_scan_complete":false,"exclude_patterns":[],"hash_algorithm":"md5",
            "preserve_event_chain":false,"max_event_history":7})");
    }
    // Loads the chain with a limit of 100000, so these appends are never trimmed while they are
    // written. The ASSERT inside the loop ends only this helper, not the calling test.
    void append(int count) {
        auto chain = EventChain::load(data_dir_, 100000);
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(
                chain->add_event(EventType::Info, Severity::Info, "e", std::nullopt, nullptr, clock_));
    }
};

TEST_F(SettingsTest, UpdateThenGetGivesTheSameEightValues) {
    // Compares raw text, so the serialized order of members counts as well as their values.
    EXPECT_EQ(run("get_settings").text, Settings::defaults().to_json());
    EXPECT_EQ(run("update_settings", {{"settings", custom_settings()}}).text, "null");
    CommandReply reply = run("get_settings");
    EXPECT_EQ(nlohmann::json::parse(reply.text), custom_settings());
    // Parsed equality ignores member order; this prefix check pins the first two members to the
    // order in which they were sent.
    EXPECT_TRUE(reply.text.starts_with("{\"auto_scan\":true,\"scan_interval_minutes\":0,")) << reply.text;
    reload();
    // After a reload the settings must come back from disk as the same text, not just as equal
    // JSON.
    EXPECT_EQ(run("get_settings").text, reply.text);
    std::vector<ChainEvent> events = chain_events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].event_type, EventType::SettingsChanged);
    EXPECT_EQ(events[0].message, "Settings updated");
    // The settings event carries no data, so the new values appear only in the settings file.
    EXPECT_FALSE(events[0].data);
}

TEST_F(SettingsTest, UnknownMembersAreDropped) {
    nlohmann::json with_extra = custom_settings();
    with_extra["theme"] = "dark";
    ok("update_settings", {{"settings", with_extra}});
    // A member that is not a setting, such as `theme`, must not be written to disk.
    EXPECT_EQ(read_text(data_dir_ / "settings.json").find("theme"), std::string::npos);
}

TEST_F(SettingsTest, UnreadableSettingsChangeNothing) {
    struct Case {
        nlohmann::json settings;
        std::string reason;
    };
    nlohmann::json wrong_types = custom_settings();
    wrong_types["auto_scan"] = 1;
    wrong_types["exclude_patterns"] = 7;
    nlohmann::json too_big = custom_settings();
    // 4294967296 is 2^32, one more than the largest u32, so the value is rejected rather than cut
    // down.
    too_big["scan_interval_minutes"] = 4294967296ull;
    const std::vector<Case> cases = {
        {{{"autoScan", true}, {"scanInterval", 60}}, "missing field `auto_scan`"},
        {wrong_types, "invalid type: integer `1`, expected a boolean"},
        {too_big, "invalid value: integer `4294967296`, expected u32"},
        {nullptr, "invalid type: null, expected struct Settings"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(error_of("update_settings", {{"settings", c.settings}}),
                  "invalid args `settings` for command `update_settings`: " + c.reason);
    // None of the four rejected updates may change the in-memory settings or start an event chain.
    EXPECT_EQ(state().settings, Settings::defaults());
    EXPECT_FALSE(fs::exists(data_dir_ / "event_chain.json"));
}

TEST_F(SettingsTest, NewHistoryLimitTrimsWithTheVeryAppend) {
    // 20 events are appended; a limit of 5 must keep the last 4 of them plus the SettingsChanged
    // event that this update appends.
    append(20);
    nlohmann::json settings = custom_settings();
    settings["max_event_history"] = 5;
    ok("update_settings", {{"settings", settings}});
    std::vector<ChainEvent> events = chain_events();
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events.back().event_type, EventType::SettingsChanged);

    settings["max_event_history"] = 100;
    ok("update_settings", {{"settings", settings}});
    // Raising the limit to 100 keeps the 5 events and adds 1, so the count is 6.
    EXPECT_EQ(chain_events().size(), 6u);

    settings["max_event_history"] = 0;
    ok("update_settings", {{"settings", settings}});
    // With a limit of 0, even the event that this update appends is trimmed, leaving an empty
    // array.
    EXPECT_EQ(read_text(data_dir_ / "event_chain.json"), "[]");
}

TEST_F(SettingsTest, FailedSaveKeepsTheNewValuesInMemoryOnly) {
    fs::remove(data_dir_ / "settings.json");
    // A directory at the settings path, with a file inside, stops the settings file from being
    // written.
    write_text(data_dir_ / "settings.json" / "blocker", "x");
    std::string error = error_of("update_settings", {{"settings", custom_settings()}});
    EXPECT_TRUE(error.starts_with("IO error: ")) << error;
    // The save failed, yet get_settings returns the new values, and no event records the change.
    EXPECT_EQ(nlohmann::json::parse(run("get_settings").text), custom_settings());
    EXPECT_FALSE(fs::exists(data_dir_ / "event_chain.json"));
}

}  // namespace
}  // namespace oh::testing
