// The facts behind the page's statuses come from what is stored, so they say
// the same after a restart, however many events came after the one that holds
// them.
#include <gtest/gtest.h>

#include "commands/command_test_fixture.h"

namespace oh::testing {
namespace {

class StatusFactsTest : public CommandTest {
public:
    // Runs initialize and returns its facts member. When the reply is not an object it returns
    // null json, so later lookups index null rather than a non-object reply.
    nlohmann::json facts() {
        nlohmann::json reply = ok("initialize");
        return reply.is_object() ? reply["facts"] : nlohmann::json();
    }
    // Runs initialize afresh and picks the folder at this position in the listed order.
    nlohmann::json folder_facts(size_t index = 0) { return facts()["folders"][index]; }
    // Enough later events that a page of the newest 50 no longer holds the one before them.
    void bury_in_events() {
        // Each of the 55 calls saves the current settings unchanged and appends an event; 55 is 5
        // more than a page of 50.
        for (int i = 0; i < 55; ++i) ok("update_settings", {{"settings", nlohmann::json::parse(state().settings.to_json())}});
    }
    // The manifest file kept for the path with this id under the fixture's data directory.
    fs::path manifest_of(const std::string& id) { return data_dir_ / "manifests" / (id + ".json"); }
};

TEST_F(StatusFactsTest, AFolderNeverScannedHasNoBaselineAndNoCompromise) {
    // A protected folder never scanned: status unknown with no time, no baseline, no compromise,
    // no failed scan, and no full scan recorded.
    std::string id = protect(make_tree("new", {{"a.txt", "a"}}));
    nlohmann::json folder = folder_facts();
    EXPECT_EQ(folder["id"], id);
    EXPECT_EQ(folder["status"], "unknown");
    EXPECT_EQ(folder["status_at"], nullptr);
    EXPECT_EQ(folder["baseline"], "none");
    EXPECT_EQ(folder["compromise"], nullptr);
    EXPECT_EQ(folder["failed_scan"], nullptr);
    EXPECT_EQ(facts()["last_full_scan"], nullptr);
}

// Why a folder is compromised, after a restart and 60 later events, for each reason.
TEST_F(StatusFactsTest, WhyAFolderIsCompromisedOutlivesAnyPageOfEvents) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& dir, const std::string& id)> damage;
        const char* reason;
        const char* baseline_after_restart;
    };
    // Each case damages the folder between two scans in its own way: an edited file, the whole
    // directory removed, or its manifest deleted. The second scan must record the matching reason.
    const std::vector<Case> cases = {
        {"changed", [](const fs::path& dir, const std::string&) { write_text(dir / "a.txt", "edited"); }, "changed",
         "intact"},
        {"not_found", [](const fs::path& dir, const std::string&) { fs::remove_all(dir); }, "not_found", "intact"},
        {"baseline_missing", [this](const fs::path&, const std::string& id) { fs::remove(manifest_of(id)); },
         "baseline_missing", "missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A path the chain's text must escape is still matched to its alert.
        fs::path dir = make_tree(std::string("tree \"\u00e9\\\t ") + c.name, {{"a.txt", "a"}, {"b.txt", "b"}});
        std::string id = protect(dir);
        // The order is: baseline scan, restart, damage, restart, second scan, 55 later events,
        // restart. The reason must still be given when no page of events holds the alert.
        ok("scan_path", {{"pathId", id}});
        reload();
        c.damage(dir, id);
        reload();
        ok("scan_path", {{"pathId", id}});
        bury_in_events();
        reload();
        nlohmann::json folder;
        const nlohmann::json all = facts();
        for (const nlohmann::json& f : all["folders"])
            if (f["id"] == id) folder = f;
        ASSERT_TRUE(folder.is_object()) << all.dump();
        EXPECT_EQ(folder["status"], "compromised");
        ASSERT_TRUE(folder["compromise"].is_object());
        EXPECT_EQ(folder["compromise"]["reason"], c.reason);
        EXPECT_GE(folder["compromise"]["sequence"].get<uint64_t>(), 1u);
        // Removing the folder keeps it out of the folder list the next case searches.
        ok("remove_protected_path", {{"pathId", id}});
    }
}

TEST_F(StatusFactsTest, ABaselineDeletedOrEditedWhileStoppedIsStatedBeforeAnyScan) {
    fs::path dir = make_tree("kept", {{"a.txt", "a"}, {"b.txt", "b"}});
    std::string id = protect(dir);
    ok("scan_path", {{"pathId", id}});
    std::string manifest = read_text(manifest_of(id));
    std::string edited = manifest;
    // The text "hash": " is 9 characters long, so at points at the first character of the first
    // stored hash. Flipping it between 0 and 1 always changes the manifest.
    const size_t at = edited.find("\"hash\": \"") + 9;
    edited[at] = edited[at] == '0' ? '1' : '0';
    write_text(manifest_of(id), edited);
    reload();
    // Each restart re-reads the manifest without scanning: an edited manifest gives altered, a
    // deleted one gives missing, and the original text restored gives intact.
    EXPECT_EQ(folder_facts()["baseline"], "altered");
    fs::remove(manifest_of(id));
    reload();
    EXPECT_EQ(folder_facts()["baseline"], "missing");
    write_text(manifest_of(id), manifest);
    reload();
    EXPECT_EQ(folder_facts()["baseline"], "intact");
}

TEST_F(StatusFactsTest, ABaselineOnlyAndAFailedScanAreStatedFromTheRecord) {
    fs::path dir = make_tree("first", {{"a.txt", "a"}});
    std::string id = protect(dir);
    ok("scan_path", {{"pathId", id}});
    reload();
    // After one scan the folder is verified against its first baseline only; a second scan clears
    // first_scan_only.
    EXPECT_TRUE(folder_facts()["first_scan_only"].get<bool>());
    EXPECT_EQ(folder_facts()["status"], "verified");
    ok("scan_path", {{"pathId", id}});
    reload();
    EXPECT_FALSE(folder_facts()["first_scan_only"].get<bool>());

    // A scan that failed is kept on the record until one succeeds.
    nlohmann::json records = nlohmann::json::parse(read_text(data_dir_ / "protected_paths.json"));
    // Writes a failed scan into the stored record. The facts must repeat its error and time
    // verbatim, while the baseline from the earlier scans stays intact.
    records[0]["status"] = "unknown";
    records[0]["last_scan_error"] = "IO error: Too many open files (os error 24)";
    records[0]["last_failed_scan"] = "2026-02-01T08:00:00Z";
    write_text(data_dir_ / "protected_paths.json", records.dump(2));
    reload();
    nlohmann::json folder = folder_facts();
    EXPECT_EQ(folder["status"], "unknown");
    EXPECT_EQ(folder["failed_scan"],
              (nlohmann::json{{"error", "IO error: Too many open files (os error 24)"}, {"at", "2026-02-01T08:00:00Z"}}));
    EXPECT_EQ(folder["baseline"], "intact");
    ok("scan_path", {{"pathId", id}});
    // A successful scan clears the failed-scan fact.
    EXPECT_EQ(folder_facts()["failed_scan"], nullptr);
}

TEST_F(StatusFactsTest, AFullScanWithNothingProtectedIsStillTheLastScanAfterARestart) {
    // A full scan with no folders still counts as the last full scan. Its time is the clock's at
    // completion, and it must survive 55 later events and a restart.
    ok("scan_integrity");
    const std::string completed_at = clock_.time.to_rfc3339();
    bury_in_events();
    reload();
    nlohmann::json scan = facts()["last_full_scan"];
    ASSERT_TRUE(scan.is_object());
    EXPECT_EQ(scan["at"], completed_at);
    EXPECT_EQ(scan["status"], "verified");
}

TEST_F(StatusFactsTest, ARecordedCutIsTheChainsFindingHoweverOldItIs) {
    std::string id = protect(make_tree("cut", {{"a.txt", "a"}}));
    ok("scan_path", {{"pathId", id}});
    // Verifies, then cuts the newest two events from the file. The following update_settings
    // appends the record of the cut, and intact is false for the rest of that run.
    ok("verify_event_chain");
    // Two events cut off the end while running: the next append records it.
    std::vector<ChainEvent> events = chain_events();
    events.resize(events.size() - 2);
    write_text(data_dir_ / "event_chain.json", chain_events_to_json_pretty(events));
    ok("update_settings", {{"settings", nlohmann::json::parse(state().settings.to_json())}});
    nlohmann::json chain = facts()["chain"];
    EXPECT_FALSE(chain["intact"].get<bool>());
    // After 55 more events and a restart, the record is still the chain's finding. Verification
    // reads not_run for the new run, and the reloaded chain counts as intact at its full length.
    bury_in_events();
    reload();
    chain = facts()["chain"];
    ASSERT_TRUE(chain["recorded_finding"].is_object());
    EXPECT_EQ(chain["recorded_finding"]["kind"], "cut");
    EXPECT_EQ(chain["verification"], "not_run");
    EXPECT_TRUE(chain["intact"].get<bool>());
    EXPECT_EQ(chain["length"], chain_events().size());
}

TEST_F(StatusFactsTest, TheVerificationOfThisRunIsStatedAndARestartForgetsIt) {
    // Verification is kept per run: not_run at start, then passed, then failed once the first
    // event's message is edited, and not_run again after the restart.
    EXPECT_EQ(facts()["chain"]["verification"], "not_run");
    ok("verify_event_chain");
    EXPECT_EQ(facts()["chain"]["verification"], "passed");
    std::vector<ChainEvent> events = chain_events();
    events.front().message += " (edited)";
    write_text(data_dir_ / "event_chain.json", chain_events_to_json_pretty(events));
    ok("verify_event_chain");
    EXPECT_EQ(facts()["chain"]["verification"], "failed");
    reload();
    EXPECT_EQ(facts()["chain"]["verification"], "not_run");
}

}  // namespace
}  // namespace oh::testing
