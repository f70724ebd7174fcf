/*
 * Tests the query commands and the integrity summary they report. The first test builds
 * ProtectedPath lists directly and checks IntegritySummary::of. The rest use the CommandTest
 * fixture: they protect trees, scan and reload, run commands by name, and inspect the JSON replies
 * of initialize and get_protected_paths, or their raw text where key order matters. Some tests
 * damage or delete the stored chain between calls to show which replies depend on it.
 */
#include <gtest/gtest.h>

#include "commands/command_test_fixture.h"
#include "commands/state_snapshot.h"

namespace oh::testing {
namespace {

using Status = IntegrityStatus;

// Each case gives the stored statuses of the paths and the overall status expected. No paths, or
// only unknown ones, give unknown; a compromised path wins; a scanning path counts toward
// verified, so {Scanning, Unknown} reads verified.
TEST(IntegritySummary, CountsAndOverallStatus) {
    struct Case {
        std::vector<Status> statuses;
        Status overall;
    };
    const std::vector<Case> cases = {
        {{}, Status::Unknown},
        {{Status::Unknown, Status::Unknown}, Status::Unknown},
        {{Status::Verified, Status::Unknown}, Status::Verified},
        {{Status::Verified, Status::Compromised, Status::Unknown}, Status::Compromised},
        {{Status::Scanning}, Status::Verified},
        {{Status::Scanning, Status::Unknown}, Status::Verified},
    };
    for (const Case& c : cases) {
        std::vector<ProtectedPath> paths;
        for (Status status : c.statuses) {
            ProtectedPath path;
            // Every path claims 2 files, so total_files must be twice the path count, e.g. 6 in
            // the three-path case.
            path.file_count = 2;
            path.status = status;
            paths.push_back(path);
        }
        IntegritySummary summary = IntegritySummary::of(paths);
        EXPECT_EQ(summary.overall_status, c.overall) << paths.size();
        EXPECT_EQ(summary.total_paths, paths.size());
        EXPECT_EQ(summary.total_files, 2 * paths.size());
        // Checked with <= rather than ==, so a path that falls in no bucket, such as a scanning
        // one, passes.
        EXPECT_LE(summary.verified_paths + summary.compromised_paths + summary.unknown_paths, summary.total_paths);
    }
}

class StateQueryTest : public CommandTest {};

TEST_F(StateQueryTest, InitializeOnFirstStart) {
    // Writes the start event straight into the chain, so initialize has exactly one event to
    // return; its type comes back in lowercase as appstart.
    ASSERT_TRUE(EventChain::load(data_dir_, 10000)
                    ->add_event(EventType::AppStart, Severity::Info, "Ostrivan Halvek started",
                                nlohmann::json{{"version", "1.0.0"}}, nullptr, clock_));
    nlohmann::json reply = ok("initialize");
    // With nothing protected, every count is zero and the overall status is unknown, as in the
    // empty case above.
    EXPECT_EQ(reply["summary"], nlohmann::json::parse(R"({"total_paths":0,"total_files":0,"verified_paths":0,
        "compromised_paths":0,"unknown_paths":0,"overall_status":"unknown"})"));
    EXPECT_EQ(reply["state"]["protected_paths"], nlohmann::json::array());
    EXPECT_EQ(reply["state"]["settings"], nlohmann::json::parse(Settings::defaults().to_json()));
    EXPECT_EQ(reply["state"]["integrity_status"], "unknown");
    // No scan has run, so last_scan_time is null, while the chain holding one untouched event is
    // valid.
    EXPECT_EQ(reply["state"]["last_scan_time"], nullptr);
    EXPECT_EQ(reply["state"]["event_chain_valid"], true);
    ASSERT_EQ(reply["recent_events"].size(), 1u);
    EXPECT_EQ(reply["recent_events"][0]["event_type"], "appstart");
}

TEST_F(StateQueryTest, InitializeKeysComeInContractOrder) {
    // Compares raw text because a parsed nlohmann object sorts its keys and would hide the order:
    // state, then summary, then recent_events and facts.
    std::string text = run("initialize").text;
    EXPECT_TRUE(text.starts_with("{\"state\":{\"protected_paths\":[],\"settings\":{\"auto_scan\":false,")) << text;
    EXPECT_NE(text.find("},\"integrity_status\":\"unknown\",\"last_scan_time\":null,\"event_chain_valid\":true},"
                        "\"summary\":{\"total_paths\":0,"),
              std::string::npos)
        << text;
    // The facts the page draws its statuses from follow the three keys of the contract.
    EXPECT_NE(text.find(",\"recent_events\":[],\"facts\":{\"chain\":{"), std::string::npos) << text;
}

TEST_F(StateQueryTest, RecentEventsAreTheNewestTenNewestFirst) {
    auto chain = EventChain::load(data_dir_, 10000);
    // Events 0 to 24 are written; only the newest ten, 24 down to 15, come back, newest first.
    for (int i = 0; i < 25; ++i)
        ASSERT_TRUE(chain->add_event(EventType::Info, Severity::Info, "event " + std::to_string(i),
                                     std::nullopt, nullptr, clock_));
    nlohmann::json events = ok("initialize")["recent_events"];
    ASSERT_EQ(events.size(), 10u);
    EXPECT_EQ(events[0]["message"], "event 24");
    EXPECT_EQ(events[9]["message"], "event 15");
}

TEST_F(StateQueryTest, SummaryComesFromStoredStatusesNotTheOverallStatus) {
    fs::path a = make_tree("a", {{"x", "1"}, {"y", "2"}, {"z", "3"}});
    fs::path b = make_tree("b", {{"x", "1"}, {"y", "2"}, {"z", "3"}, {"w", "4"}});
    protect(a);
    protect(b);
    ok("scan_integrity");
    reload();  // the overall status lives in memory only
    nlohmann::json reply = ok("initialize");
    // a has 3 files and b has 4, giving 7. Both stored as verified make the summary verified,
    // while integrity_status, which the reload clears, falls back to unknown.
    EXPECT_EQ(reply["summary"]["total_files"], 7);
    EXPECT_EQ(reply["summary"]["verified_paths"], 2);
    EXPECT_EQ(reply["summary"]["overall_status"], "verified");
    EXPECT_EQ(reply["state"]["integrity_status"], "unknown");
}

TEST_F(StateQueryTest, DamagedChainFailsInitializeButNotTheList) {
    protect(make_tree("a", {{"x", "1"}}));
    // Text that is not JSON makes initialize fail with a serialization error, yet the path list
    // still answers.
    write_text(data_dir_ / "event_chain.json", "not json");
    EXPECT_TRUE(error_of("initialize").starts_with("Serialization error: ")) << error_of("initialize");
    nlohmann::json list = ok("get_protected_paths");
    ASSERT_EQ(list.size(), 1u);
}

TEST_F(StateQueryTest, MissingChainGivesNoRecentEvents) {
    protect(make_tree("a", {{"x", "1"}}));
    // A deleted chain file is no error: initialize answers with an empty event list.
    fs::remove(data_dir_ / "event_chain.json");
    EXPECT_EQ(ok("initialize")["recent_events"], nlohmann::json::array());
}

TEST_F(StateQueryTest, ProtectedPathsInTheOrderAdded) {
    // Adding b before a shows the list keeps insertion order rather than sorting by name.
    std::string first = protect(make_tree("b", {}));
    std::string second = protect(make_tree("a", {}));
    nlohmann::json list = ok("get_protected_paths");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["id"], first);
    EXPECT_EQ(list[1]["id"], second);
    // Each record keeps its stored members in their order; the figures follow.
    const std::string stored = ProtectedPath::list_to_json(state().protected_paths);
    const std::string answered = run("get_protected_paths").text;
    // Takes the first stored record's text up to its closing brace and expects the reply to
    // continue with the two figures. So stored members keep their order, the figures come last,
    // and both are zero before any scan.
    EXPECT_TRUE(
        answered.starts_with(stored.substr(0, stored.find('}')) + R"(,"directory_count":0,"total_size":0})"))
        << answered;
    nlohmann::json expected = nlohmann::json::parse(stored);
    // The same check in parsed form over every record: stored members plus both figures at zero.
    for (nlohmann::json& record : expected) record.update({{"directory_count", 0}, {"total_size", 0}});
    EXPECT_EQ(nlohmann::json::parse(answered), expected);
}

// The figures come from the last scan's manifest; the stored file never holds them.
TEST_F(StateQueryTest, PathRecordsCarryFiguresOfTheirManifest) {
    // Four files in three directories (a, a/b, c) holding 5+1+2+3 = 11 bytes.
    fs::path dir =
        make_tree("tree", {{"top.txt", "12345"}, {"a/one", "1"}, {"a/b/two", "22"}, {"c/three", "333"}});
    std::string id = protect(dir);
    // Before the first scan there is no manifest, so the figures read zero.
    EXPECT_EQ(ok("get_protected_paths")[0]["directory_count"], 0);
    ok("scan_path", {{"pathId", id}});

    for (const nlohmann::json& record :
         {ok("get_protected_paths")[0], ok("initialize")["state"]["protected_paths"][0]}) {
        EXPECT_EQ(record["directory_count"], 3) << record;  // a, a/b and c
        EXPECT_EQ(record["total_size"], 11) << record;
        EXPECT_EQ(record["file_count"], 4) << record;
    }
    // The figures are never written to protected_paths.json, and a newly added path reports zeros
    // until scanned.
    EXPECT_EQ(read_text(data_dir_ / "protected_paths.json").find("total_size"), std::string::npos);
    nlohmann::json added = ok("add_protected_path", {{"path", make_tree("other", {{"x", "1"}}).string()}});
    EXPECT_EQ(added["directory_count"], 0);
    EXPECT_EQ(added["total_size"], 0);
}

}  // namespace
}  // namespace oh::testing
