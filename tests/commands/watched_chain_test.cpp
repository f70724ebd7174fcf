// The chain as the run knows it: events cut off its end while the program runs
// are found at the next load, answered invalid for the rest of the run,
// recorded by the next append, and that record is still there after a restart.
#include <gtest/gtest.h>

#include "commands/command_test_fixture.h"
#include "core/events/chain_event.h"

namespace oh::testing {
namespace {

class WatchedChainTest : public CommandTest {
protected:
    nlohmann::json settings_with_limit(uint64_t limit) {
        nlohmann::json settings = nlohmann::json::parse(Settings::defaults().to_json());
        settings["max_event_history"] = limit;
        return settings;
    }

    // The issue's scenario: a scan, a changed file and a scan with an alert,
    // six events in all, the last a scan_completed.
    fs::path scan_change_scan() {
        const fs::path dir = make_tree("docs", {{"a.txt", "alpha"}, {"b.txt", "beta"}});
        protect(dir);
        ok("scan_integrity");
        write_text(dir / "a.txt", "ALPHA");
        ok("scan_integrity");
        return dir;
    }

    // Leaves the first `kept` events of the file, as a hand edit would; none:
    // the file is deleted.
    void cut_to(size_t kept) {
        std::vector<ChainEvent> events = chain_events();
        if (kept == 0) {
            fs::remove(data_dir_ / "event_chain.json");
            return;
        }
        events.resize(kept);
        write_text(data_dir_ / "event_chain.json", chain_events_to_json_pretty(events));
    }

    static size_t count_of(const std::vector<ChainEvent>& events, const std::string& message) {
        size_t count = 0;
        for (const ChainEvent& event : events) count += event.message == message;
        return count;
    }
};

TEST_F(WatchedChainTest, ACutAtTheEndIsAnsweredRecordedAndKeptForTheRun) {
    struct Case {
        size_t cut;
        std::string first_append;  // the command that appends first after the cut
    };
    std::vector<Case> cases;
    for (size_t cut : {1u, 2u, 6u})
        for (const char* command : {"verify_event_chain", "update_settings"}) cases.push_back({cut, command});

    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cut) + " cut, then " + c.first_append);
        TearDown();
        SetUp();
        scan_change_scan();
        const std::vector<ChainEvent> written = chain_events();
        ASSERT_EQ(written.size(), 6u);
        const ChainEvent& newest = written.back();
        cut_to(written.size() - c.cut);
        const size_t kept = written.size() - c.cut;
        const std::string gone = std::to_string(c.cut) + (c.cut == 1 ? " event up to #5 written in this session is"
                                                                       : " events up to #5 written in this session are");
        const std::string finding = gone + " missing";
        const std::string record = "Event chain cut: " + gone + " missing";

        // Readers see it too.
        EXPECT_EQ(ok("get_events")["total"], kept);
        EXPECT_EQ(ok("initialize")["state"]["event_chain_valid"], false);

        if (c.first_append == "verify_event_chain") {
            nlohmann::json verification = ok("verify_event_chain");
            EXPECT_EQ(verification["valid"], false);
            EXPECT_EQ(verification["total_events"], kept);
            EXPECT_EQ(verification["verified_events"], kept);
            EXPECT_EQ(verification["errors"], nlohmann::json::array({finding}));
            EXPECT_EQ(verification["first_invalid_sequence"], nullptr);
        } else {
            EXPECT_EQ(run("update_settings", {{"settings", settings_with_limit(10000)}}).text, "null");
        }

        // The finding was written first, then the command's own event.
        std::vector<ChainEvent> events = chain_events();
        ASSERT_EQ(events.size(), kept + 2);
        const ChainEvent& cut = events[kept];
        EXPECT_EQ(cut.event_type, EventType::SecurityAlert);
        EXPECT_EQ(cut.severity, Severity::Critical);
        EXPECT_EQ(cut.message, record);
        EXPECT_EQ(cut.data, (nlohmann::json{{"chain", "cut"},
                                            {"cut_ends", "newest"},
                                            {"found", "running"},
                                            {"last_known_hash", newest.hash},
                                            {"last_known_id", newest.id},
                                            {"last_known_sequence", 5},
                                            {"missing_events", c.cut}}));
        EXPECT_TRUE(cut.signature.has_value());
        EXPECT_EQ(events[kept + 1].event_type, c.first_append == "verify_event_chain"
                                                   ? EventType::ChainVerified
                                                   : EventType::SettingsChanged);

        // Whatever is appended after, the run keeps answering so, and records it once.
        ok("scan_integrity");
        nlohmann::json again = ok("verify_event_chain");
        EXPECT_EQ(again["valid"], false);
        EXPECT_EQ(again["errors"], nlohmann::json::array({finding}));
        EXPECT_EQ(chain_events().back().message, "Event chain verification: FAILED");
        EXPECT_EQ(ok("initialize")["state"]["event_chain_valid"], false);
        EXPECT_EQ(count_of(chain_events(), record), 1u);

        // After a restart the chain links up again, and holds the record.
        reload();
        EXPECT_EQ(count_of(chain_events(), record), 1u);
        nlohmann::json restarted = ok("verify_event_chain");
        EXPECT_EQ(restarted["valid"], true) << restarted;
    }
}

TEST_F(WatchedChainTest, ARewrittenLastEventIsAFindingOfItsOwn) {
    scan_change_scan();
    std::vector<ChainEvent> events = chain_events();
    const ChainEvent newest = events.back();
    events.back().message = "Scan completed: 1 paths, 0 total files";
    events.back().hash = events.back().compute_hash();
    write_text(data_dir_ / "event_chain.json", chain_events_to_json_pretty(events));

    nlohmann::json verification = ok("verify_event_chain");
    EXPECT_EQ(verification["valid"], false);
    // Its old signature no longer fits the new hash.
    EXPECT_EQ(verification["errors"],
              nlohmann::json::array({"Event " + newest.id + " (seq 5): Signature verification failed",
                                     "Event " + newest.id + " (seq 5) written in this session was changed"}));
    const ChainEvent recorded = chain_events().at(6);
    EXPECT_EQ(recorded.message,
              "Event chain changed: event " + newest.id + " (seq 5) written in this session was changed");
    EXPECT_EQ(recorded.data, (nlohmann::json{{"chain", "changed"},
                                             {"found", "running"},
                                             {"last_known_hash", newest.hash},
                                             {"last_known_id", newest.id},
                                             {"last_known_sequence", 5}}));
}

TEST_F(WatchedChainTest, WhatTheRunWroteAndTrimmedIsNoFinding) {
    // Trimmed by the run's own appends, at a limit lowered and then raised.
    scan_change_scan();
    EXPECT_EQ(run("update_settings", {{"settings", settings_with_limit(5)}}).text, "null");
    ok("scan_integrity");
    EXPECT_EQ(chain_events().size(), 5u);
    EXPECT_EQ(run("update_settings", {{"settings", settings_with_limit(50)}}).text, "null");
    nlohmann::json verification = ok("verify_event_chain");
    EXPECT_EQ(verification["valid"], true) << verification;
    EXPECT_EQ(verification["total_events"], 6);

    // A history limit of 0 keeps no event to compare with.
    EXPECT_EQ(run("update_settings", {{"settings", settings_with_limit(0)}}).text, "null");
    EXPECT_EQ(ok("verify_event_chain")["valid"], true);
    EXPECT_EQ(read_text(data_dir_ / "event_chain.json"), "[]");

    // Events cut from the head below the limit are no trim of ours: the view
    // the run keeps knows the oldest event and the count.
    EXPECT_EQ(run("update_settings", {{"settings", settings_with_limit(50)}}).text, "null");
    ok("scan_integrity");
    ok("scan_integrity");
    const std::vector<ChainEvent> events = chain_events();
    write_text(data_dir_ / "event_chain.json",
               chain_events_to_json_pretty(std::vector<ChainEvent>(events.begin() + 2, events.end())));
    const nlohmann::json cut = ok("verify_event_chain");
    EXPECT_EQ(cut["valid"], false);
    EXPECT_EQ(cut["errors"], nlohmann::json::array({"the oldest 2 events from #" +
                                                    std::to_string(events[0].sequence) + " are missing"}));
}

// Trimmed at a limit of 5, then the limit raised to 50: nothing was touched,
// and it still verifies, also after a restart.
TEST_F(WatchedChainTest, RaisingTheHistoryLimitKeepsAnUntouchedChainValid) {
    for (const bool restart : {false, true}) {
        SCOPED_TRACE(restart ? "after a restart" : "same run");
        TearDown();
        SetUp();
        EXPECT_EQ(run("update_settings", {{"settings", settings_with_limit(5)}}).text, "null");
        for (int i = 0; i < 4; ++i) ok("scan_integrity");
        ASSERT_EQ(chain_events().size(), 5u);
        ASSERT_TRUE(chain_events().front().prev_hash.has_value());
        EXPECT_EQ(run("update_settings", {{"settings", settings_with_limit(50)}}).text, "null");
        if (restart) reload();
        nlohmann::json verification = ok("verify_event_chain");
        EXPECT_EQ(verification["valid"], true) << verification;
        EXPECT_EQ(verification["total_events"], 6);
        EXPECT_EQ(chain_events().back().severity, Severity::Info);
        EXPECT_EQ(ok("initialize")["state"]["event_chain_valid"], true);
    }
}

}  // namespace
}  // namespace oh::testing
