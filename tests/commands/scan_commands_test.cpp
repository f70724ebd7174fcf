#include <gtest/gtest.h>

#include <functional>

#include "commands/command_test_fixture.h"
#include "core/crypto/digest.h"
#include "core/integrity/merkle.h"
#include "core/integrity/scan.h"

namespace oh::testing {
namespace {

class ScanTest : public CommandTest {
public:
    std::vector<EventType> event_types() {
        std::vector<EventType> types;
        for (const ChainEvent& event : chain_events()) types.push_back(event.event_type);
        return types;
    }
    // Replaces a data file by a folder that is not empty, so the next save of it fails.
    void block_file(const fs::path& path) {
        fs::remove(path);
        write_text(path / "blocker", "x");
    }
};

TEST_F(ScanTest, NoDirectoriesStillRecordsTheScan) {
    EXPECT_EQ(run("scan_integrity").text, "[]");
    std::vector<ChainEvent> events = chain_events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].event_type, EventType::ScanStarted);
    EXPECT_EQ(events[0].message, "Integrity scan started");
    EXPECT_FALSE(events[0].data);
    EXPECT_EQ(events[1].event_type, EventType::ScanCompleted);
    EXPECT_EQ(events[1].severity, Severity::Info);
    EXPECT_EQ(events[1].message, "Scan completed: 0 paths, 0 total files");
    EXPECT_EQ(events[1].data, (nlohmann::json{{"compromised", false}, {"paths_scanned", 0}}));
    EXPECT_EQ(state().integrity_status, IntegrityStatus::Verified);
    EXPECT_EQ(state().last_scan_time, clock_.time);
}

TEST_F(ScanTest, ModifiedFileCompromisesItsDirectoryAndRaisesOneAlert) {
    fs::path clean = make_tree("clean", {{"a.txt", "a"}});
    fs::path dirty = make_tree("dirty", {{"b.txt", "b"}, {"sub/c.txt", "c"}});
    std::string clean_id = protect(clean);
    std::string dirty_id = protect(dirty);
    ok("scan_integrity");
    write_text(dirty / "sub/c.txt", "changed");

    nlohmann::json results = ok("scan_integrity");
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0]["path_id"], clean_id);
    EXPECT_EQ(results[0]["status"], "verified");
    EXPECT_EQ(results[1]["path_id"], dirty_id);
    EXPECT_EQ(results[1]["status"], "compromised");
    EXPECT_EQ(results[1]["modified_files"], 1);
    EXPECT_EQ(results[0]["changed_files"], nlohmann::json::array());
    EXPECT_EQ(
        results[1]["changed_files"],
        nlohmann::json::parse(R"([{"path":"sub/c.txt","change":"modified","previous_hash":")" +
                              sha256_hex("c") + R"(","current_hash":")" + sha256_hex("changed") + R"("}])"));

    std::vector<ChainEvent> events = chain_events();
    ASSERT_EQ(events.size(), 2u + 2u + 3u);  // two adds, a clean scan, a scan with an alert
    const ChainEvent& alert = events[5];
    EXPECT_EQ(alert.event_type, EventType::SecurityAlert);
    EXPECT_EQ(alert.severity, Severity::Critical);
    EXPECT_EQ(alert.message, "Integrity violation detected in: " + dirty.string());
    EXPECT_EQ(alert.data, (nlohmann::json{{"changed_files", results[1]["changed_files"]},
                                          {"changed_files_total", 1},
                                          {"changed_files_truncated", false},
                                          {"deleted_files", 0},
                                          {"modified_files", 1},
                                          {"path", dirty.string()}}));
    const ChainEvent& completed = events[6];
    EXPECT_EQ(completed.severity, Severity::Warning);
    EXPECT_EQ(completed.message, "Scan completed: 2 paths, 3 total files");
    EXPECT_EQ(completed.data, (nlohmann::json{{"compromised", true}, {"paths_scanned", 2}}));
    EXPECT_EQ(state().integrity_status, IntegrityStatus::Compromised);
}

TEST_F(ScanTest, VanishedDirectoryIsUnknownAndKeepsItsRecord) {
    fs::path kept = make_tree("kept", {{"a", "1"}});
    fs::path gone = make_tree("gone", {{"b", "2"}});
    protect(kept);
    std::string gone_id = protect(gone);
    ok("scan_integrity");
    fs::remove_all(gone);

    nlohmann::json results = ok("scan_integrity");
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[1], nlohmann::json::parse(ScanResult{gone_id,
                                                           gone.string(),
                                                           IntegrityStatus::Unknown,
                                                           0,
                                                           0,
                                                           0,
                                                           0,
                                                           0,
                                                           std::nullopt,
                                                           0,
                                                           {"Path not found: " + gone.string()},
                                                           {},
                                                           false}
                                                    .to_json()));
    EXPECT_EQ(state().protected_paths[1].status, IntegrityStatus::Verified);
    EXPECT_EQ(state().protected_paths[1].file_count, 1u);
    // A directory that could not be scanned leaves the overall status open.
    EXPECT_EQ(state().integrity_status, IntegrityStatus::Unknown);
    std::vector<ChainEvent> events = chain_events();
    EXPECT_EQ(events.back().severity, Severity::Warning);
    EXPECT_EQ(events.back().message, "Scan completed: 2 paths, 1 total files");
    EXPECT_EQ(events.back().data, (nlohmann::json{{"compromised", false}, {"paths_scanned", 2}}));
    for (const ChainEvent& event : events) EXPECT_NE(event.event_type, EventType::SecurityAlert);
}

TEST_F(ScanTest, StoredManifestIsTheWalkThatProducedTheResult) {
    fs::path dir = make_tree("docs", {{"a", "1"}, {"b/c", "2"}, {"b/d", "3"}});
    std::string id = protect(dir);
    nlohmann::json result = ok("scan_path", {{"pathId", id}});
    const std::vector<FileEntry>& manifest = state().manifests.at(id);
    ASSERT_EQ(manifest.size(), 3u);
    std::vector<std::string> hashes;
    for (const FileEntry& entry : manifest) {
        EXPECT_EQ(entry.status, FileStatus::Unknown);
        hashes.push_back(entry.hash);
    }
    EXPECT_EQ(result["merkle_root"].get<std::string>(), compute_merkle_root(hashes).value_or(""));
    EXPECT_EQ(state().protected_paths[0].file_count, 3u);
    EXPECT_EQ(state().protected_paths[0].merkle_root, result["merkle_root"].get<std::string>());
    // Saved as soon as recorded.
    reload();
    EXPECT_EQ(state().manifests.at(id).size(), 3u);
}

TEST_F(ScanTest, ScanPathRaisesOnlyTheAlertOfACompromisedFolder) {
    fs::path dir = make_tree("docs", {{"a", "1"}, {"b", "2"}});
    std::string id = protect(dir);
    ok("scan_path", {{"pathId", id}});
    write_text(dir / "new", "3");
    EXPECT_EQ(ok("scan_path", {{"pathId", id}})["status"], "verified");
    EXPECT_EQ(event_types(), (std::vector<EventType>{EventType::PathAdded}))
        << "a verified folder writes none";
    write_text(dir / "a", "2");
    fs::remove(dir / "b");
    nlohmann::json result = ok("scan_path", {{"pathId", id}});
    EXPECT_EQ(result["status"], "compromised");
    EXPECT_EQ(result["changed_files"][0]["path"], "a");
    EXPECT_EQ(result["changed_files_truncated"], false);
    EXPECT_EQ(state().protected_paths[0].status, IntegrityStatus::Compromised);
    EXPECT_EQ(state().integrity_status, IntegrityStatus::Unknown);
    EXPECT_FALSE(state().last_scan_time);
    EXPECT_EQ(event_types(), (std::vector<EventType>{EventType::PathAdded, EventType::SecurityAlert}));
    const ChainEvent alert = chain_events().back();
    EXPECT_EQ(alert.severity, Severity::Critical);
    EXPECT_EQ(alert.message, "Integrity violation detected in: " + dir.string());
    EXPECT_EQ(alert.data, (nlohmann::json{{"changed_files", result["changed_files"]},
                                          {"changed_files_total", 2},
                                          {"changed_files_truncated", false},
                                          {"deleted_files", 1},
                                          {"modified_files", 1},
                                          {"path", dir.string()}}));
    EXPECT_TRUE(alert.signature.has_value());
}

TEST_F(ScanTest, ScanPathFailures) {
    fs::path dir = make_tree("docs", {{"a", "1"}});
    std::string id = protect(dir);
    EXPECT_EQ(error_of("scan_path", {{"pathId", "unknown"}}), "Path not found");
    fs::remove_all(dir);
    EXPECT_EQ(error_of("scan_path", {{"pathId", id}}), "Path not found: " + dir.string());
    EXPECT_FALSE(state().manifests.contains(id));
}

TEST_F(ScanTest, ExcludePatternsOfTheSettingsApply) {
    fs::path dir = make_tree("docs", {{"keep.txt", "1"}, {"skip.log", "2"}, {"node_modules/x.js", "3"}});
    std::string id = protect(dir);
    EXPECT_EQ(ok("scan_path", {{"pathId", id}})["total_files"], 1);
}

// What stands after each step of a full scan fails.
TEST_F(ScanTest, PartialFailuresOfAFullScan) {
    struct Case {
        std::string name;
        std::function<void(ScanTest&)> breakage;
        std::string error_prefix;
        IntegrityStatus status_after;
        std::vector<EventType> events_after;  // after the path_added of the setup
    };
    const std::vector<Case> cases = {
        {"chain unreadable",
         [](ScanTest& t) {
             fs::remove(t.data_dir_ / "event_chain.json");
             fs::create_directories(t.data_dir_ / "event_chain.json");
         },
         "IO error: ", IntegrityStatus::Unknown, {}},
        {"recording a directory fails",
         [](ScanTest& t) { t.block_file(t.data_dir_ / "protected_paths.json"); },
         "IO error: ", IntegrityStatus::Unknown, {EventType::ScanStarted}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        protect(make_tree("docs", {{"a", "1"}}));
        c.breakage(*this);
        std::string error = error_of("scan_integrity");
        EXPECT_TRUE(error.starts_with(c.error_prefix)) << error;
        EXPECT_EQ(state().integrity_status, c.status_after);
        EXPECT_FALSE(state().last_scan_time);
        if (fs::is_regular_file(data_dir_ / "event_chain.json")) {
            std::vector<EventType> expected = {EventType::PathAdded};
            expected.insert(expected.end(), c.events_after.begin(), c.events_after.end());
            EXPECT_EQ(event_types(), expected);
        }
    }
}

TEST_F(ScanTest, FailedFinalSaveKeepsTheDecidedStatus) {
    // With no directory the only save is the final one.
    block_file(data_dir_ / "settings.json");
    std::string error = error_of("scan_integrity");
    EXPECT_TRUE(error.starts_with("IO error: ")) << error;
    EXPECT_EQ(state().integrity_status, IntegrityStatus::Verified);
    EXPECT_EQ(state().last_scan_time, clock_.time);
    EXPECT_EQ(event_types(), (std::vector<EventType>{EventType::ScanStarted}));
}

}  // namespace
}  // namespace oh::testing
