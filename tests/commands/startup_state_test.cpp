/*
 * Tests `start_app_state`, which loads the application state from the data directory, records its
 * start in the event chain, and reports failures as text on the diagnostics stream together with
 * an exit status. The tests stop and start the state against the fixture's directory to check the
 * start event, a chain deleted between runs, unreadable or trimmed chains, bad settings, a second
 * instance on the same directory, and a lost data-protection key. On every failure the expected
 * report is a line that begins "Failed to initialize app state:", and the status is 101.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "commands/command_test_fixture.h"
#include "commands/startup_state.h"

namespace oh::testing {
namespace {

class StartupTest : public CommandTest {};

TEST_F(StartupTest, RecordsOneSignedStartEvent) {
    std::ostringstream diagnostics;
    // With a fresh data directory the start should write nothing to diagnostics and leave exactly
    // one event.
    auto started = start_app_state(diagnostics, clock_);
    ASSERT_TRUE(started);
    EXPECT_EQ(diagnostics.str(), "");
    std::vector<ChainEvent> events = chain_events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].event_type, EventType::AppStart);
    EXPECT_EQ(events[0].severity, Severity::Info);
    EXPECT_EQ(events[0].message, "Ostrivan Halvek started");
    EXPECT_EQ(events[0].data, (nlohmann::json{{"version", "1.0.0"}, {"chain_view", true}}));
    EXPECT_EQ(events[0].sequence, 0u);
    ASSERT_TRUE(events[0].signature);
    EXPECT_EQ(events[0].signature->size(), 88u);
    EXPECT_EQ((*started)->state.data_dir, data_dir_);
    // The event's timestamp comes from the fixture's clock, not the system time.
    EXPECT_EQ(events[0].timestamp, clock_.time);
}

// The program never deletes its chain: a start that finds none although
// folders were scanned says so, right after its own event.
TEST_F(StartupTest, AChainGoneWhileStoppedIsRecordedWhenFoldersWereScanned) {
    struct Case {
        std::string name;
        bool scanned;
        bool chain_deleted;
        bool recorded;
        // Defaults to false so that the first three cases can leave it out.
        bool view_deleted = false;
    };
    const std::vector<Case> cases = {
        {"scanned folders, chain deleted", true, true, true},
        {"scanned folders, chain kept", true, false, false},
        // The kept view still counts the events that were there.
        {"a folder never scanned, chain deleted", false, true, true},
        {"a folder never scanned, chain and its view deleted", false, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        const std::string id = protect(make_tree("docs", {{"a.txt", "alpha"}}));
        protect(make_tree("other", {{"b.txt", "beta"}}));
        if (c.scanned) ok("scan_path", {{"pathId", id}});
        // Dropping the dispatcher and the shared state stands for the program being stopped before
        // the next start.
        dispatcher_.reset();  // stopped
        shared_.reset();
        if (c.chain_deleted) fs::remove(data_dir_ / "event_chain.json");
        if (c.view_deleted) fs::remove(data_dir_ / "event_chain_view.json");

        std::ostringstream diagnostics;
        ASSERT_TRUE(start_app_state(diagnostics, clock_)) << diagnostics.str();
        const std::vector<ChainEvent> events = chain_events();
        ASSERT_FALSE(events.empty());
        // A deleted chain starts anew, so the start event is at index 0. A kept chain has the
        // start event last, or second to last when an alert follows it. For example, a kept chain
        // of 3 events with no alert gives start 2.
        const size_t start = c.chain_deleted ? 0 : events.size() - (c.recorded ? 2 : 1);
        EXPECT_EQ(events[start].event_type, EventType::AppStart);
        ASSERT_EQ(events.size(), start + (c.recorded ? 2 : 1));
        if (!c.recorded) continue;
        const ChainEvent& missing = events[start + 1];
        EXPECT_EQ(missing.event_type, EventType::SecurityAlert);
        EXPECT_EQ(missing.severity, Severity::Critical);
        EXPECT_EQ(missing.message, "Event chain was missing at start");
        // `scanned_folders` is 1 when the one folder was scanned, and 0 in the case where the kept
        // view alone shows that events existed.
        EXPECT_EQ(missing.data, (nlohmann::json{{"chain", "missing"}, {"scanned_folders", c.scanned ? 1 : 0}}));
        // The alert is chained directly onto the start event's hash.
        EXPECT_EQ(missing.prev_hash, events[start].hash);
    }
}

TEST_F(StartupTest, UnreadableChainDoesNotStopTheStart) {
    write_text(data_dir_ / "event_chain.json", "[{]");
    std::ostringstream diagnostics;
    EXPECT_TRUE(start_app_state(diagnostics, clock_));
    // The unreadable chain file is left untouched, not overwritten by the new start.
    EXPECT_EQ(read_text(data_dir_ / "event_chain.json"), "[{]");
}

TEST_F(StartupTest, HistoryLimitZeroLeavesAnEmptyChain) {
    Settings settings = Settings::defaults();
    settings.max_event_history = 0;
    write_text(data_dir_ / "settings.json", settings.to_json_pretty());
    std::ostringstream diagnostics;
    EXPECT_TRUE(start_app_state(diagnostics, clock_));
    // The start event is trimmed away at once by a history limit of 0.
    EXPECT_EQ(read_text(data_dir_ / "event_chain.json"), "[]");
}

TEST_F(StartupTest, FailedLoadReportsTheDebugTextAndExitStatus) {
    write_text(data_dir_ / "settings.json", "{}");
    std::ostringstream diagnostics;
    auto started = start_app_state(diagnostics, clock_);
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), 101);
    // The settings `{}` lack `auto_scan`, so loading fails before any chain is written, which is
    // checked on the next line.
    EXPECT_EQ(diagnostics.str(), "Failed to initialize app state: Serialization(\"missing field `auto_scan` at line 1 column 2\")\n");
    EXPECT_FALSE(fs::exists(data_dir_ / "event_chain.json"));
}

// Two instances on one data directory would each save over the other's changes;
// the second start is refused while the first runs, and records nothing.
TEST_F(StartupTest, ASecondStartOnTheSameDataDirectoryIsRefused) {
    std::ostringstream first_diagnostics;
    auto first = start_app_state(first_diagnostics, clock_);
    ASSERT_TRUE(first) << first_diagnostics.str();
    const std::string chain_before = read_text(data_dir_ / "event_chain.json");

    std::ostringstream diagnostics;
    auto second = start_app_state(diagnostics, clock_);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), 101);
    EXPECT_EQ(diagnostics.str(),
              "Failed to initialize app state: Storage(\"Data directory is in use by another "
              "running instance: " +
                  data_dir_.string() + "\")\n");
    // The refused start must leave the first instance's chain byte for byte as it was.
    EXPECT_EQ(read_text(data_dir_ / "event_chain.json"), chain_before);

    // Releasing the first state frees the data directory, so a third start succeeds.
    first->reset();
    std::ostringstream again;
    EXPECT_TRUE(start_app_state(again, clock_)) << again.str();
}

// The data-protection key is gone (a new account, a home folder restored without
// its configuration folder): the report stays, and a second line says what to do.
TEST_F(StartupTest, ALostProtectionKeyReportsWhichFileToMoveAway) {
    {
        std::ostringstream diagnostics;
        // The first start runs inside its own scope, so its state is released before the key is
        // removed.
        ASSERT_TRUE(start_app_state(diagnostics, clock_)) << diagnostics.str();
    }
    const fs::path protection_key = root_ / "config" / "net.ostrivan.halvek" / "data_protection.key";
    ASSERT_TRUE(fs::remove(protection_key));
    const fs::path signing_key = data_dir_ / "signing_key.bin";

    std::ostringstream diagnostics;
    auto started = start_app_state(diagnostics, clock_);
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), 101);
    // The first line is the error itself, and the second names the signing key file to move and
    // the protection key that it depended on.
    EXPECT_EQ(
        diagnostics.str(),
        "Failed to initialize app state: Crypto(\"DPAPI decryption failed\")\n"
        "The signing key " +
            signing_key.string() + " cannot be unlocked: the data-protection key " + protection_key.string() +
            " it was protected with is missing or was replaced. To start with a "
            "new signing key, move " +
            signing_key.string() + " away; events recorded before then will fail their signature check.\n");

    // Doing what it says starts again, with a new key.
    fs::rename(signing_key, root_ / "signing_key.bin.old");
    std::ostringstream restarted;
    EXPECT_TRUE(start_app_state(restarted, clock_)) << restarted.str();
    EXPECT_TRUE(fs::exists(signing_key));
}

}  // namespace
}  // namespace oh::testing
