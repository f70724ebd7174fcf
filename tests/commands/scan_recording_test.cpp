// A baseline lost or edited while the program was stopped, and what an alert
// records of the files it was about.
#include <gtest/gtest.h>

#include <functional>

#include "commands/command_test_fixture.h"
#include "commands/scan_recording.h"
#include "core/crypto/digest.h"

namespace oh::testing {
namespace {

// Adds helpers for reaching the manifest file that stores a protected path's baseline and for
// reading back the last security alert.
class ScanRecordingTest : public CommandTest {
public:
    // Builds the manifest path from the path id; the tests delete it, rewrite it, or replace it
    // with a directory.
    fs::path manifest_file(const std::string& id) const { return data_dir_ / "manifests" / (id + ".json"); }

    // Writes `content` into the manifest entry of `relative` as the scan would
    // have stored it: its hash and size.
    void write_into_manifest(const std::string& id, const std::string& relative, const std::string& content) {
        // Every entry whose `relative_path` matches is rewritten, so the manifest then claims
        // `content` as the file's baseline, while the stored record of it stays as it was.
        nlohmann::json entries = nlohmann::json::parse(read_text(manifest_file(id)));
        for (nlohmann::json& entry : entries) {
            if (entry["relative_path"] != relative) continue;
            entry["hash"] = sha256_hex(content);
            entry["size"] = content.size();
        }
        write_text(manifest_file(id), entries.dump(2));
    }

    // Walks the whole chain and keeps the last SecurityAlert, or returns nothing when there is
    // none.
    std::optional<ChainEvent> last_alert() {
        std::optional<ChainEvent> alert;
        for (const ChainEvent& event : chain_events())
            if (event.event_type == EventType::SecurityAlert) alert = event;
        return alert;
    }
};

TEST_F(ScanRecordingTest, ABaselineLostOrEditedWhileStoppedIsACompromise) {
    struct Case {
        std::string name;
        // While the program is stopped: what happens to the files and the manifest.
        std::function<void(ScanRecordingTest&, const fs::path& dir, const std::string& id)> meanwhile;
        std::string status;
        uint64_t verified, modified, added;
        std::optional<std::string> baseline;  // in the alert's data
    };
    // Each case has three files. When the manifest is deleted, all 3 count as new; when the a.txt
    // change is written into the manifest, it counts as verified. In the last case, b.txt's change
    // is not hidden, which gives 2 verified and 1 modified.
    const std::vector<Case> cases = {
        {"untouched",
         [](ScanRecordingTest&, const fs::path&, const std::string&) {},
         "verified",
         3,
         0,
         0,
         {}},
        {"manifest deleted, a file changed",
         [](ScanRecordingTest& t, const fs::path& dir, const std::string& id) {
             write_text(dir / "a.txt", "ALPHA");
             fs::remove(t.manifest_file(id));
         },
         "compromised", 0, 0, 3, "missing"},
        {"manifest deleted, nothing changed",
         [](ScanRecordingTest& t, const fs::path&, const std::string& id) {
             fs::remove(t.manifest_file(id));
         },
         "compromised", 0, 0, 3, "missing"},
        {"a change written into the manifest",
         [](ScanRecordingTest& t, const fs::path& dir, const std::string& id) {
             write_text(dir / "a.txt", "ALPHA");
             t.write_into_manifest(id, "a.txt", "ALPHA");
         },
         "compromised", 3, 0, 0, "altered"},
        // The edited manifest is still compared: the change it does not hide is counted.
        {"one change written into the manifest, another not",
         [](ScanRecordingTest& t, const fs::path& dir, const std::string& id) {
             write_text(dir / "a.txt", "ALPHA");
             write_text(dir / "sub/b.txt", "BETA");
             t.write_into_manifest(id, "a.txt", "ALPHA");
         },
         "compromised", 2, 1, 0, "altered"},
    };
    // Runs every case through both scan commands, since each must treat the baseline the same way.
    for (const std::string command : {"scan_path", "scan_integrity"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(command + ": " + c.name);
            // A full TearDown and SetUp gives each case a new data directory, so an earlier case's
            // manifest and alerts cannot leak into it.
            TearDown();
            SetUp();
            const fs::path dir =
                make_tree("docs", {{"a.txt", "alpha"}, {"sub/b.txt", "beta"}, {"c.txt", "gamma"}});
            const std::string id = protect(dir);
            // The first scan sets up the baseline that `meanwhile` then damages while the program
            // is stopped.
            ok(command, {{"pathId", id}});
            c.meanwhile(*this, dir, id);
            reload();

            nlohmann::json reply = ok(command, {{"pathId", id}});
            // The test takes the first element when the reply is an array, and the object itself
            // otherwise.
            const nlohmann::json result = reply.is_array() ? reply[0] : reply;
            EXPECT_EQ(result["status"], c.status);
            EXPECT_EQ(result["verified_files"], c.verified);
            EXPECT_EQ(result["modified_files"], c.modified);
            EXPECT_EQ(result["new_files"], c.added);
            EXPECT_EQ(state().protected_paths[0].status,
                      c.status == "verified" ? IntegrityStatus::Verified : IntegrityStatus::Compromised);
            const std::optional<ChainEvent> alert = last_alert();
            ASSERT_EQ(alert.has_value(), c.status == "compromised");
            if (alert) {
                EXPECT_EQ(alert->message, "Integrity violation detected in: " + dir.string());
                ASSERT_TRUE(alert->data);
                EXPECT_EQ(alert->data->contains("baseline"), c.baseline.has_value());
                if (c.baseline) {
                    EXPECT_EQ((*alert->data)["baseline"], *c.baseline);
                }
                // The total counts modified plus new files; for a deleted manifest that is 0 + 3 =
                // 3.
                EXPECT_EQ((*alert->data)["changed_files_total"], c.modified + c.added);
            }

            // What the scan found is the baseline from now on, also after a restart.
            reload();
            // A second scan after a restart must report verified, which shows that the compromised
            // scan stored a new manifest.
            nlohmann::json settled = ok(command, {{"pathId", id}});
            EXPECT_EQ((settled.is_array() ? settled[0] : settled)["status"], "verified");
            EXPECT_TRUE(fs::exists(manifest_file(id)));
        }
    }
}

// The record and the manifest are one pair: a save that failed halfway gives
// both back, so neither the same run nor the next start takes the pair for an
// edited baseline.
TEST_F(ScanRecordingTest, AFailedSaveLeavesNoBaselineThatLooksEdited) {
    for (const bool restart : {false, true}) {
        SCOPED_TRACE(restart ? "after a restart" : "same run");
        TearDown();
        SetUp();
        const fs::path dir = make_tree("docs", {{"a.txt", "alpha"}});
        const std::string id = protect(dir);
        ok("scan_path", {{"pathId", id}});
        write_text(dir / "new.txt", "new");
        // The record is written, then the manifest cannot be.
        const std::string manifest = read_text(manifest_file(id));
        fs::remove(manifest_file(id));
        // Replacing the manifest file with a directory of the same name makes the next manifest
        // write fail.
        write_text(manifest_file(id) / "blocker", "x");
        EXPECT_FALSE(run("scan_path", {{"pathId", id}}).ok);
        fs::remove_all(manifest_file(id));
        // The original manifest is put back, so that only the stored record could still differ
        // from it.
        write_text(manifest_file(id), manifest);
        if (restart) reload();
        nlohmann::json again = ok("scan_path", {{"pathId", id}});
        EXPECT_EQ(again["status"], "verified") << again;
        // new.txt is still new, so the failed scan kept no baseline; a verified status with no
        // alert shows that the pair was not taken for an edited one.
        EXPECT_EQ(again["new_files"], 1);
        EXPECT_FALSE(last_alert());
    }
}

TEST_F(ScanRecordingTest, AnAlertNamesItsChangedFilesAlsoAfterARestart) {
    const fs::path dir = make_tree("docs", {{"a.txt", "alpha"}, {"b.txt", "beta"}, {"c.txt", "gamma"}});
    protect(dir);
    ok("scan_integrity");
    write_text(dir / "a.txt", "ALPHA");
    fs::remove(dir / "b.txt");
    ok("scan_integrity");

    reload();
    const std::optional<ChainEvent> alert = last_alert();
    ASSERT_TRUE(alert);
    // Deleted b.txt comes before modified a.txt, and the deleted entry has a null current hash.
    const nlohmann::json expected = {
        {"changed_files",
         {{{"change", "deleted"},
           {"current_hash", nullptr},
           {"path", "b.txt"},
           {"previous_hash", sha256_hex("beta")}},
          {{"change", "modified"},
           {"current_hash", sha256_hex("ALPHA")},
           {"path", "a.txt"},
           {"previous_hash", sha256_hex("alpha")}}}},
        {"changed_files_total", 2},
        {"changed_files_truncated", false},
        {"deleted_files", 1},
        {"modified_files", 1},
        {"path", dir.string()},
        {"reason", "changed"},
    };
    EXPECT_EQ(alert->data, expected);
    // Stored in byte order, and the chain with it verifies.
    const std::string file = read_text(data_dir_ / "event_chain.json");
    // The stored event's keys for the modified change must appear as change, current_hash, path,
    // previous_hash, which is byte order.
    const size_t change = file.find(R"("change": "modified")");
    ASSERT_NE(change, std::string::npos);
    EXPECT_LT(change, file.find(R"("current_hash": )", change));
    EXPECT_LT(file.find(R"("current_hash": )", change), file.find(R"("path": "a.txt")", change));
    EXPECT_LT(file.find(R"("path": "a.txt")", change), file.find(R"("previous_hash": )", change));
    EXPECT_EQ(ok("verify_event_chain")["valid"], true);
}

// Calls `security_alert_data` directly. Only 100 changes are listed against a total of 5007, so
// the data is truncated; a gone root with 0 of 40 listed is also truncated.
TEST(SecurityAlertData, ListsTheAlertedChangesAndSaysWhyAndWhenCut) {
    ProtectedPath directory;
    directory.path = "/docs";
    struct Case {
        std::string name;
        size_t alerted;
        uint64_t deleted, modified, added;
        bool root_gone;
        BaselineState baseline;
        bool truncated;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"nothing listed", 0, 0, 0, 0, false, BaselineState::Intact, false, "changed"},
        {"all of them", 3, 1, 1, 1, false, BaselineState::Intact, false, "changed"},
        {"more than listed", 100, 5000, 0, 7, false, BaselineState::Intact, true, "changed"},
        {"root gone", 2, 2, 0, 0, true, BaselineState::Intact, false, "not_found"},
        {"root gone with its baseline", 0, 40, 0, 0, true, BaselineState::Missing, true, "not_found"},
        {"baseline missing", 4, 0, 0, 4, false, BaselineState::Missing, false, "baseline_missing"},
        {"baseline altered", 1, 0, 1, 0, false, BaselineState::Altered, false, "baseline_altered"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScanResult result;
        result.deleted_files = c.deleted;
        result.modified_files = c.modified;
        result.new_files = c.added;
        result.root_gone = c.root_gone;
        result.baseline = c.baseline;
        // Each listed change is the same dummy deletion; only their number matters to the checks.
        for (size_t i = 0; i < c.alerted; ++i)
            result.alerted_changes.push_back(
                {"f" + std::to_string(i), FileStatus::Deleted, sha256_hex("x"), {}});
        const nlohmann::json data = security_alert_data(directory, result);
        EXPECT_EQ(data["changed_files"].size(), c.alerted);
        EXPECT_EQ(data["changed_files_total"], c.deleted + c.modified + c.added);
        EXPECT_EQ(data["changed_files_truncated"], c.truncated);
        EXPECT_EQ(data["reason"], c.reason);
        EXPECT_EQ(data.contains("baseline"), c.baseline != BaselineState::Intact);
    }
}

}  // namespace
}  // namespace oh::testing
