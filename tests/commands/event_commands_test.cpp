/*
 * Covers get_events paging and verify_event_chain on the chain file in the data directory. The
 * tests append events directly through EventChain with the state's signing key and the fixed
 * clock, then read them back through the commands. They trace newest-first pages and offsets past
 * the end, a missing, damaged or tampered file, a chain trimmed at a lower limit, and a history
 * limit of zero. Verification itself appends an event recording its result.
 */
#include <gtest/gtest.h>

#include "commands/command_test_fixture.h"

namespace oh::testing {
namespace {

class EventCommandTest : public CommandTest {
protected:
    // Appends count Info events with messages "event 0" upward; the commands see them afterwards,
    // so each add reaches the file.
    void append(int count) {
        auto chain = EventChain::load(data_dir_, 100000);
        ASSERT_TRUE(chain);
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(chain->add_event(EventType::Info, Severity::Info, "event " + std::to_string(i),
                                         std::nullopt, state().signing_key.get(), clock_));
    }
};

TEST_F(EventCommandTest, PagesAreNewestFirst) {
    append(120);
    struct Case {
        nlohmann::json args;
        size_t count;
        std::string first_message;
    };
    // With 120 events, newest first: the default page is 50 starting at "event 119"; offset 100
    // leaves 20 events starting at index 119-100, "event 19"; any offset of 120 or more, even the
    // largest u64, gives an empty page; limit 0 does too.
    const std::vector<Case> cases = {
        {nlohmann::json::object(), 50, "event 119"},
        {{{"offset", 100}, {"limit", 50}}, 20, "event 19"},
        {{{"offset", 120}}, 0, ""},
        {{{"offset", 18446744073709551615ull}}, 0, ""},
        {{{"limit", 0}}, 0, ""},
        {{{"offset", nullptr}, {"limit", 3}}, 3, "event 119"},
    };
    for (const Case& c : cases) {
        nlohmann::json page = ok("get_events", c.args);
        ASSERT_EQ(page["events"].size(), c.count) << c.args.dump();
        if (c.count) {
            EXPECT_EQ(page["events"][0]["message"], c.first_message);
        }
        EXPECT_EQ(page["total"], 120);
        EXPECT_EQ(page["stats"]["total_events"], 120);
    }
    // The last event of the final page is the oldest one.
    nlohmann::json last = ok("get_events", {{"offset", 100}, {"limit", 50}})["events"];
    EXPECT_EQ(last.back()["message"], "event 0");
}

TEST_F(EventCommandTest, NoChainFileIsAnEmptyPage) {
    EXPECT_EQ(ok("get_events"), nlohmann::json::parse(R"({"events":[],"total":0,"stats":{"total_events":0,
        "first_event_time":null,"last_event_time":null,"event_counts":{}}})"));
}

TEST_F(EventCommandTest, DamagedChainIsReported) {
    // "[1]" is valid JSON but not a chain. Both commands fail, event_chain_valid is untouched, and
    // the file is left as written.
    write_text(data_dir_ / "event_chain.json", "[1]");
    EXPECT_TRUE(error_of("get_events").starts_with("Serialization error: "));
    EXPECT_TRUE(error_of("verify_event_chain").starts_with("Serialization error: "));
    EXPECT_TRUE(state().event_chain_valid);
    EXPECT_EQ(read_text(data_dir_ / "event_chain.json"), "[1]");
}

TEST_F(EventCommandTest, VerificationIsAnsweredAndRecorded) {
    append(1);
    nlohmann::json first = ok("verify_event_chain");
    EXPECT_EQ(first, nlohmann::json::parse(
                         R"({"valid":true,"total_events":1,"verified_events":1,"first_invalid_sequence":null,"errors":[]})"));
    std::vector<ChainEvent> events = chain_events();
    // The verification appends a ChainVerified event at sequence 1, so the next verification
    // counts 2 events.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].event_type, EventType::ChainVerified);
    EXPECT_EQ(events[1].sequence, 1u);
    EXPECT_EQ(events[1].severity, Severity::Info);
    EXPECT_EQ(events[1].message, "Event chain verification: PASSED");
    EXPECT_EQ(events[1].data, (nlohmann::json{{"total_events", 1}, {"valid", true}, {"verified_events", 1}}));
    EXPECT_EQ(ok("verify_event_chain")["total_events"], 2);
}

TEST_F(EventCommandTest, TamperedChainFailsUntilRepaired) {
    append(3);
    std::string text = read_text(data_dir_ / "event_chain.json");
    // "event X" has the same length as "event 1", so only the signed message changes; the first
    // match is event 1's message.
    text.replace(text.find("event 1"), 7, "event X");
    write_text(data_dir_ / "event_chain.json", text);

    nlohmann::json verification = ok("verify_event_chain");
    EXPECT_EQ(verification["valid"], false);
    EXPECT_EQ(verification["errors"].size(), 1u);
    EXPECT_EQ(chain_events().back().severity, Severity::Critical);
    EXPECT_EQ(chain_events().back().message, "Event chain verification: FAILED");
    // A failed verification also clears event_chain_valid in the state that initialize reports.
    EXPECT_EQ(ok("initialize")["state"]["event_chain_valid"], false);
}

// Alerts written before they listed their files, and a head trimmed at a
// lower limit: the chain verifies as it did, and goes on.
TEST_F(EventCommandTest, AChainWrittenByEarlierVersionsVerifiesAndGoesOn) {
    {
        // With a limit of 3, four additions trim the oldest event, so the first kept event still
        // has a previous hash.
        auto chain = EventChain::load(data_dir_, 3);
        ASSERT_TRUE(chain);
        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE(chain->add_event(EventType::SecurityAlert, Severity::Critical,
                                         "Integrity violation detected in: /docs",
                                         nlohmann::json{{"deleted_files", 0}, {"modified_files", i}, {"path", "/docs"}},
                                         state().signing_key.get(), clock_));
    }
    ASSERT_TRUE(chain_events().front().prev_hash);
    EXPECT_EQ(ok("get_events")["total"], 3);
    nlohmann::json verification = ok("verify_event_chain");
    EXPECT_EQ(verification["valid"], true) << verification;
    EXPECT_EQ(verification["verified_events"], 3);
    ok("scan_integrity");
    EXPECT_EQ(ok("verify_event_chain")["valid"], true);
}

TEST_F(EventCommandTest, MissingChainVerifiesEmptyAndIsCreated) {
    // A missing chain verifies as empty, after which the file holds just the verification event.
    EXPECT_EQ(ok("verify_event_chain")["total_events"], 0);
    EXPECT_EQ(chain_events().size(), 1u);
}

TEST_F(EventCommandTest, HistoryLimitZeroKeepsTheFileEmpty) {
    state().settings.max_event_history = 0;
    EXPECT_EQ(ok("verify_event_chain")["valid"], true);
    // With a limit of zero even the verification event is dropped, so the file stays an empty
    // array.
    EXPECT_EQ(read_text(data_dir_ / "event_chain.json"), "[]");
}

}  // namespace
}  // namespace oh::testing
