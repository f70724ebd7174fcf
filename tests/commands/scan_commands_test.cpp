/*
 * Drives the scan_integrity and scan_path commands against folders built under root_ and checks
 * their JSON results, the events added to the chain, and the stored state. A full scan brackets
 * its work with ScanStarted and ScanCompleted events and sets the global status and last scan
 * time, while scan_path only updates the one folder and adds an event just for an alert. A
 * parameterised suite follows a folder that disappears and comes back, through both commands and
 * across a restart. Other tests cover descriptor exhaustion, exclude patterns, the program's own
 * folders inside a protected one, and which state survives when a save fails partway through.
 */
#include <gtest/gtest.h>

#include <functional>

#include "commands/command_test_fixture.h"
#include "core/crypto/digest.h"
#include "core/integrity/descriptor_limit.h"
#include "core/integrity/merkle.h"
#include "core/integrity/scan.h"

namespace oh::testing {
namespace {

class ScanTest : public CommandTest {
public:
    // Reduces the chain to its event types so tests can compare the whole sequence in one check.
    std::vector<EventType> event_types() {
        std::vector<EventType> types;
        for (const ChainEvent& event : chain_events()) types.push_back(event.event_type);
        return types;
    }
    // Replaces a data file by a folder that is not empty, so the next save of it fails.
    void block_file(const fs::path& path) {
        // The file is removed first so that the folder can take its name.
        fs::remove(path);
        write_text(path / "blocker", "x");
    }
};

// A scan over zero folders still adds both bracketing events and sets the status to Verified with
// the fixture clock's time. The started event carries no data.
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

// The first scan sets the baseline. Only the second scan, after c.txt changes, compares against
// it.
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
    // Index 5 is the alert, since the two adds and the clean scan fill indexes 0 to 3 and the
    // second scan's start is index 4. Index 6 is its completion.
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
                                          {"path", dirty.string()},
                                          {"reason", "changed"}}));
    const ChainEvent& completed = events[6];
    EXPECT_EQ(completed.severity, Severity::Warning);
    // Three files in total: one in clean plus two in dirty. A compromised folder raises the
    // completion's severity to Warning.
    EXPECT_EQ(completed.message, "Scan completed: 2 paths, 3 total files");
    EXPECT_EQ(completed.data, (nlohmann::json{{"compromised", true}, {"paths_scanned", 2}}));
    EXPECT_EQ(state().integrity_status, IntegrityStatus::Compromised);
}

// A scanned folder that is gone (deleted, or moved away) through either scan
// command, before and after a restart, and once it is back.
struct GoneFolderCase {
    std::string name;
    std::string command;  // scan_integrity or scan_path
    bool moved_away;      // else deleted, and made again as it was to come back
};

// Combines ScanTest's fixture with a case parameter, so scan() can pick the command from the case.
class GoneFolderTest : public ScanTest, public ::testing::WithParamInterface<GoneFolderCase> {
public:
    nlohmann::json scan(const std::string& id) {
        const GoneFolderCase& c = GetParam();
        if (c.command == "scan_path") return ok("scan_path", {{"pathId", id}});
        nlohmann::json results = ok("scan_integrity");
        // The gone folder was protected second, so it is the second result of a full scan. Any
        // other shape yields null, so the equality check fails rather than indexing out of range.
        return results.is_array() && results.size() == 2 ? results[1] : nlohmann::json();
    }
};

// The folder is first scanned with two files. Once it is gone, each of two rounds, the second
// after a reload, must report every baseline file as deleted without changing the stored baseline.
TEST_P(GoneFolderTest, IsCompromisedAlertedAndKeepsItsBaseline) {
    const GoneFolderCase& c = GetParam();
    const bool full = c.command == "scan_integrity";
    const std::vector<std::pair<std::string, std::string>> files = {{"a", "1"}, {"sub/b", "2"}};
    const fs::path kept = make_tree("kept", {{"k", "0"}});
    const fs::path gone = make_tree("gone", files);
    protect(kept);
    const std::string id = protect(gone);
    ok("scan_integrity");
    // Index 1 is the gone folder, because kept was protected first.
    const ProtectedPath before = state().protected_paths[1];
    const std::vector<FileEntry> baseline = state().manifests.at(id);
    const fs::path manifest_file = data_dir_ / "manifests" / (id + ".json");
    const std::string manifest_bytes = read_text(manifest_file);
    if (c.moved_away)
        fs::rename(gone, root_ / "away");
    else
        fs::remove_all(gone);

    // The expected changed list has every baseline file marked deleted with a null current hash,
    // in baseline order.
    nlohmann::json changed = nlohmann::json::array();
    for (const FileEntry& entry : baseline)
        changed.push_back({{"path", entry.relative_path},
                           {"change", "deleted"},
                           {"previous_hash", entry.hash},
                           {"current_hash", nullptr}});
    for (bool restarted : {false, true}) {
        if (restarted) {
            // Reloading reads the saved state, which must already record the folder as compromised
            // from the first round.
            reload();
            EXPECT_EQ(state().protected_paths[1].status, IntegrityStatus::Compromised) << "as saved";
        }
        // Each round sets a different clock time, so the last_scan check below proves that this
        // round updated it.
        clock_.time = DateTime::from_civil(2026, 2, restarted ? 2 : 1, 9, 0, 0, 0);
        const size_t events_before = chain_events().size();
        nlohmann::json result = scan(id);
        // The duration depends on timing, so it is zeroed before comparing the whole object.
        result["scan_duration_ms"] = 0;
        EXPECT_EQ(result, (nlohmann::json{{"path_id", id},
                                          {"path", gone.string()},
                                          {"status", "compromised"},
                                          {"total_files", 0},
                                          {"verified_files", 0},
                                          {"modified_files", 0},
                                          {"new_files", 0},
                                          {"deleted_files", 2},
                                          {"merkle_root", nullptr},
                                          {"scan_duration_ms", 0},
                                          {"errors", {"Path not found: " + gone.string()}},
                                          {"changed_files", changed},
                                          {"changed_files_truncated", false}}))
            << (restarted ? "after a restart" : "");

        const ProtectedPath& record = state().protected_paths[1];
        EXPECT_EQ(record.status, IntegrityStatus::Compromised);
        EXPECT_EQ(record.last_scan, clock_.time);
        // The record's file count, root, in-memory manifest and manifest bytes on disk all stay as
        // they were after the last good scan.
        EXPECT_EQ(record.file_count, before.file_count);
        EXPECT_EQ(record.merkle_root, before.merkle_root);
        EXPECT_EQ(state().manifests.at(id), baseline);
        EXPECT_EQ(read_text(manifest_file), manifest_bytes);

        std::vector<ChainEvent> events = chain_events();
        // Drops the events from before this round, leaving only those this scan added.
        events.erase(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(events_before));
        std::vector<ChainEvent> alerts;
        for (const ChainEvent& event : events)
            if (event.event_type == EventType::SecurityAlert) alerts.push_back(event);
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].severity, Severity::Critical);
        EXPECT_EQ(alerts[0].message, "Integrity violation detected in: " + gone.string());
        const nlohmann::json data = alerts[0].data.value_or(nullptr);
        EXPECT_EQ(data.value("deleted_files", -1), 2);
        EXPECT_EQ(data.value("modified_files", -1), 0);
        EXPECT_EQ(data.value("path", ""), gone.string());
        if (full) {
            // A full scan adds exactly three events here: started, the alert and completed.
            // scan_path adds only the alert.
            ASSERT_EQ(events.size(), 3u);
            EXPECT_EQ(events.back().event_type, EventType::ScanCompleted);
            EXPECT_EQ(events.back().severity, Severity::Warning);
            EXPECT_EQ(events.back().data, (nlohmann::json{{"compromised", true}, {"paths_scanned", 2}}));
            EXPECT_EQ(state().integrity_status, IntegrityStatus::Compromised);
        } else {
            EXPECT_EQ(events.size(), 1u);
        }
    }

    // The folder returns with the same content, either by moving it back or by building it again
    // from the same file list.
    if (c.moved_away)
        fs::rename(root_ / "away", gone);
    else
        make_tree("gone", files);
    const size_t events_before = chain_events().size();
    nlohmann::json back = scan(id);
    // With identical content the folder verifies again against the kept baseline, has the same
    // merkle root, and raises no new alert.
    EXPECT_EQ(back["status"], "verified");
    EXPECT_EQ(back["verified_files"], 2);
    EXPECT_EQ(back["errors"], nlohmann::json::array());
    EXPECT_EQ(state().protected_paths[1].status, IntegrityStatus::Verified);
    EXPECT_EQ(state().protected_paths[1].merkle_root, before.merkle_root);
    for (size_t i = events_before; i < chain_events().size(); ++i)
        EXPECT_NE(chain_events()[i].event_type, EventType::SecurityAlert);
    if (full) {
        EXPECT_EQ(state().integrity_status, IntegrityStatus::Verified);
    }
}

// The lambda names each instance after its case, so a failure shows which command and way of loss
// it was.
INSTANTIATE_TEST_SUITE_P(Ways, GoneFolderTest,
                         ::testing::Values(GoneFolderCase{"deleted_full_scan", "scan_integrity", false},
                                           GoneFolderCase{"moved_away_full_scan", "scan_integrity", true},
                                           GoneFolderCase{"deleted_scan_path", "scan_path", false},
                                           GoneFolderCase{"moved_away_scan_path", "scan_path", true}),
                         [](const auto& info) { return info.param.name; });

// The manifest stored by scan_path is the set of entries whose hashes give the result's merkle
// root, and each entry is saved with Unknown status.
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
    // value_or("") turns an empty root into an empty string so the comparison still runs; here
    // there are three hashes.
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
    // A file added after the baseline does not compromise the folder.
    EXPECT_EQ(ok("scan_path", {{"pathId", id}})["status"], "verified");
    EXPECT_EQ(event_types(), (std::vector<EventType>{EventType::PathAdded}))
        << "a verified folder writes none";
    write_text(dir / "a", "2");
    fs::remove(dir / "b");
    nlohmann::json result = ok("scan_path", {{"pathId", id}});
    EXPECT_EQ(result["status"], "compromised");
    EXPECT_EQ(result["changed_files"][0]["path"], "a");
    EXPECT_EQ(result["changed_files_truncated"], false);
    // scan_path marks the folder but leaves the global status Unknown and the last scan time
    // unset, since those belong to the full scan.
    EXPECT_EQ(state().protected_paths[0].status, IntegrityStatus::Compromised);
    EXPECT_EQ(state().integrity_status, IntegrityStatus::Unknown);
    EXPECT_FALSE(state().last_scan_time);
    EXPECT_EQ(event_types(), (std::vector<EventType>{EventType::PathAdded, EventType::SecurityAlert}));
    const ChainEvent alert = chain_events().back();
    EXPECT_EQ(alert.severity, Severity::Critical);
    EXPECT_EQ(alert.message, "Integrity violation detected in: " + dir.string());
    // The alert names the deleted file first.
    const nlohmann::json listed = {result["changed_files"][1], result["changed_files"][0]};
    EXPECT_EQ(alert.data, (nlohmann::json{{"changed_files", listed},
                                          {"changed_files_total", 2},
                                          {"changed_files_truncated", false},
                                          {"deleted_files", 1},
                                          {"modified_files", 1},
                                          {"path", dir.string()},
                                          {"reason", "changed"}}));
    // Alerts are added to the chain signed.
    EXPECT_TRUE(alert.signature.has_value());
}

// Unlike the gone-folder case, this folder never had a baseline. Scanning it once it is gone is an
// error naming the path, and no manifest is recorded.
TEST_F(ScanTest, ScanPathFailures) {
    fs::path dir = make_tree("docs", {{"a", "1"}});
    std::string id = protect(dir);
    // An unknown id fails with the bare message, without a path.
    EXPECT_EQ(error_of("scan_path", {{"pathId", "unknown"}}), "Path not found");
    fs::remove_all(dir);
    EXPECT_EQ(error_of("scan_path", {{"pathId", id}}), "Path not found: " + dir.string());
    EXPECT_FALSE(state().manifests.contains(id));
}

// A scan that runs out of descriptors is no evidence either way: the full
// scan lists the folder as unknown with the error and keeps its manifest and
// its last good scan, recording on it that this one failed (so a restart
// knows); scan_path answers the error, and so does verify_file.
TEST_F(ScanTest, RunningOutOfDescriptorsFailsTheFolderAndKeepsItsRecord) {
    const std::string shortage = "IO error: Too many open files (os error 24)";
    fs::path dir = make_tree("docs", {{"sub/a.txt", "a"}, {"sub/deeper/b.txt", "b"}});
    std::string id = protect(dir);
    ok("scan_integrity");
    const std::vector<FileEntry> manifest = state().manifests.at(id);
    const ProtectedPath record = state().protected_paths.front();

    nlohmann::json full;
    std::string scanned_alone, verified;
    {
        // The guard lowers the soft descriptor limit inside this block only. All three commands
        // run under it, and the block ends before the checks below read files.
        const auto left = SoftDescriptorLimit::leaving(1);
        ASSERT_TRUE(left.ok());
        full = ok("scan_integrity");
        scanned_alone = error_of("scan_path", {{"pathId", id}});
        verified = error_of("verify_file", {{"filePath", (dir / "sub/deeper/b.txt").string()}});
    }
    // The full scan still succeeds as a command and reports the folder as unknown with the error,
    // not as compromised.
    ASSERT_EQ(full.size(), 1u);
    EXPECT_EQ(full[0]["status"], "unknown");
    EXPECT_EQ(full[0]["errors"], nlohmann::json::array({shortage}));
    EXPECT_EQ(full[0]["deleted_files"], 0);
    EXPECT_EQ(state().integrity_status, IntegrityStatus::Unknown);
    EXPECT_EQ(scanned_alone, shortage);
    EXPECT_EQ(verified, shortage);
    // The manifest from the last good scan is kept as it was.
    EXPECT_EQ(state().manifests.at(id), manifest);
    ProtectedPath failed = state().protected_paths.front();
    EXPECT_EQ(failed.status, IntegrityStatus::Unknown);
    EXPECT_EQ(failed.last_scan_error, shortage);
    EXPECT_TRUE(failed.last_failed_scan.has_value());
    // Clearing the three fields that record the failure must leave a record equal to the one saved
    // before the shortage.
    failed.status = record.status;
    failed.last_scan_error.reset();
    failed.last_failed_scan.reset();
    EXPECT_EQ(failed, record) << "the last good scan stays";
    // A shortage never counts as evidence of tampering, so no alert is raised.
    for (const ChainEvent& event : chain_events()) EXPECT_NE(event.event_type, EventType::SecurityAlert);
}

// The patterns see the path below the folder only: where a folder lies never
// leaves its files out, and changes to them are seen.
TEST_F(ScanTest, FolderWhoseOwnPathHoldsAPatternIsScanned) {
    // Both names contain text that an exclude pattern matches. If the patterns saw the full path,
    // every file in these folders would be left out.
    for (const std::string name : {"site.github.io", "old_node_modules_copy"}) {
        fs::path dir = make_tree(name, {{"index.html", "1"}, {".github/ci.yml", "x"}, {"debug.log", "x"}});
        std::string id = protect(dir);
        // Only index.html counts: the dot-folder file and the .log file below the folder are
        // excluded by relative path.
        EXPECT_EQ(ok("scan_path", {{"pathId", id}})["total_files"], 1) << name;
        write_text(dir / "index.html", "2");
        nlohmann::json changed = ok("scan_path", {{"pathId", id}});
        EXPECT_EQ(changed["status"], "compromised") << name;
        EXPECT_EQ(changed["modified_files"], 1) << name;
    }
}

// A folder that holds the program's data folder and key folder (a home folder)
// is scanned without them, however it is reached: their files change with
// every scan and would raise an alert at every one.
TEST_F(ScanTest, FolderHoldingTheProgramsOwnFoldersStaysVerified) {
    // The key folder lies below root_, so protecting root_ puts it inside the scanned tree.
    const fs::path key_folder = root_ / "config" / "net.ostrivan.halvek";
    ASSERT_TRUE(fs::is_directory(data_dir_));
    ASSERT_TRUE(fs::is_directory(key_folder));
    write_text(root_ / "home" / "notes.txt", "n");
    fs::create_directories(root_ / "links");
    // A link back to root_ from inside it. Scanning root_ reaches the tree again through this
    // link, and the second protected path reaches it only through the link.
    fs::create_directory_symlink(root_, root_ / "links" / "everything");
    const std::string whole = protect(root_);
    const std::string linked = protect(root_ / "links" / "everything");
    // Three rounds show that the program's own files, which change with every scan, never
    // compromise the folder.
    for (int scan = 0; scan < 3; ++scan) {
        nlohmann::json results = ok("scan_integrity");
        ASSERT_EQ(results.size(), 2u);
        for (const nlohmann::json& result : results) {
            EXPECT_EQ(result["status"], "verified") << "scan " << scan << ": " << result["changed_files"];
            // On the first scan every file is new, so new_files equals total_files. Later scans
            // find none.
            EXPECT_EQ(result["new_files"], scan == 0 ? result["total_files"] : nlohmann::json(0));
        }
        EXPECT_EQ(ok("scan_path", {{"pathId", whole}})["status"], "verified");
    }
    for (const ChainEvent& event : chain_events()) EXPECT_NE(event.event_type, EventType::SecurityAlert);
    for (const std::string& id : {whole, linked}) {
        for (const FileEntry& entry : state().manifests.at(id)) {
            // No manifest entry lies under the share/ or config/ prefixes checked for the
            // program's folders below root_.
            EXPECT_FALSE(entry.relative_path.starts_with("share/")) << entry.relative_path;
            EXPECT_FALSE(entry.relative_path.starts_with("config/")) << entry.relative_path;
        }
    }
    // The folder's own files are still seen.
    write_text(root_ / "home" / "notes.txt", "changed");
    nlohmann::json results = ok("scan_integrity");
    // results[0] is root_ itself, which was protected first. The changed note is reported there.
    EXPECT_EQ(results[0]["status"], "compromised");
    EXPECT_EQ(results[0]["changed_files"][0]["path"], "home/notes.txt");
}

TEST_F(ScanTest, ExcludePatternsOfTheSettingsApply) {
    fs::path dir = make_tree("docs", {{"keep.txt", "1"}, {"skip.log", "2"}, {"node_modules/x.js", "3"}});
    std::string id = protect(dir);
    // The settings exclude both skip.log and the file under node_modules, leaving only keep.txt.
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
             // Replacing the chain file with a folder makes reading it fail before any event is
             // added.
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
        // A manual TearDown and SetUp give each case a clean fixture within one test.
        TearDown();
        SetUp();
        protect(make_tree("docs", {{"a", "1"}}));
        c.breakage(*this);
        std::string error = error_of("scan_integrity");
        EXPECT_TRUE(error.starts_with(c.error_prefix)) << error;
        EXPECT_EQ(state().integrity_status, c.status_after);
        EXPECT_FALSE(state().last_scan_time);
        // The event check is skipped when the chain file is itself the broken part, as in the
        // first case.
        if (fs::is_regular_file(data_dir_ / "event_chain.json")) {
            std::vector<EventType> expected = {EventType::PathAdded};
            expected.insert(expected.end(), c.events_after.begin(), c.events_after.end());
            EXPECT_EQ(event_types(), expected);
        }
    }
}

// The final save fails, yet the in-memory status and time stay as decided, and only ScanStarted
// reaches the chain.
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
