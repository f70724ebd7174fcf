// A scan whose recording fails (the manifest file, the record's file or the
// chain cannot be written) must leave the change to be found again: the next
// scan, in the same run or after a restart, reports the same change.
#include <gtest/gtest.h>

#include <functional>

#include "commands/command_test_fixture.h"

namespace oh::testing {
namespace {

class LostChangeTest : public CommandTest {
public:
    // Puts a folder in place of a data file, so that writing it fails; the
    // file's bytes are kept aside for unblock().
    void block(const fs::path& file) {
        blocked_ = file;
        saved_ = fs::exists(file) ? std::optional<std::string>(read_text(file)) : std::nullopt;
        fs::remove(file);
        write_text(file / "blocker", "x");
    }
    void unblock() {
        fs::remove_all(blocked_);
        if (saved_) write_text(blocked_, *saved_);
    }

    fs::path blocked_;
    std::optional<std::string> saved_;
};

struct Change {
    std::string name;
    std::function<void(const fs::path&)> make;
    uint64_t modified, added, deleted;
};

struct Blocked {
    std::string name;
    std::function<fs::path(const LostChangeTest&, const std::string& id)> file;
};

TEST_F(LostChangeTest, AFailedRecordingLeavesTheChangeForTheNextScan) {
    const std::vector<Change> changes = {
        {"modified", [](const fs::path& d) { write_text(d / "a.txt", "ALPHA"); }, 1, 0, 0},
        {"modified and new",
         [](const fs::path& d) {
             write_text(d / "sub/b.txt", "BETA");
             write_text(d / "sub/new.txt", "new");
         },
         1, 1, 0},
        {"deleted", [](const fs::path& d) { fs::remove(d / "c.txt"); }, 0, 0, 1},
        {"new only", [](const fs::path& d) { write_text(d / "new.txt", "new"); }, 0, 1, 0},
    };
    // A blocked chain stops a full scan before it scans, at loading the chain;
    // the full scan's failing alert alone is shown with a file size limit in
    // the reliability tests.
    const std::vector<Blocked> blocked = {
        {"manifest", [](const LostChangeTest& t,
                        const std::string& id) { return t.data_dir_ / "manifests" / (id + ".json"); }},
        {"record",
         [](const LostChangeTest& t, const std::string&) { return t.data_dir_ / "protected_paths.json"; }},
        {"alert",
         [](const LostChangeTest& t, const std::string&) { return t.data_dir_ / "event_chain.json"; }},
    };
    for (const std::string command : {"scan_path", "scan_integrity"}) {
        for (const Blocked& b : blocked) {
            for (const Change& change : changes) {
                for (const bool restart : {false, true}) {
                    SCOPED_TRACE(command + ", " + b.name + " blocked, " + change.name +
                                 (restart ? ", after a restart" : ", same run"));
                    TearDown();
                    SetUp();
                    const fs::path dir =
                        make_tree("docs", {{"a.txt", "alpha"}, {"sub/b.txt", "beta"}, {"c.txt", "gamma"}});
                    const std::string id = protect(dir);
                    ok(command, {{"pathId", id}});
                    change.make(dir);
                    const bool compromised = change.modified + change.deleted > 0;
                    // Without a compromise scan_path writes no event, so a blocked chain is no failure.
                    const bool fails = b.name != "alert" || compromised;
                    block(b.file(*this, id));
                    CommandReply failed = run(command, {{"pathId", id}});
                    EXPECT_EQ(failed.ok, !fails && command == "scan_path") << failed.text;
                    unblock();
                    if (failed.ok) continue;
                    if (restart) reload();

                    nlohmann::json again = ok(command, {{"pathId", id}});
                    const nlohmann::json result = again.is_array() ? again[0] : again;
                    EXPECT_EQ(result["modified_files"], change.modified) << result;
                    EXPECT_EQ(result["new_files"], change.added) << result;
                    EXPECT_EQ(result["deleted_files"], change.deleted) << result;
                    EXPECT_EQ(result["status"], compromised ? "compromised" : "verified");
                    if (compromised) {
                        // Its alert is in the chain, the last event of a folder scan.
                        const std::vector<ChainEvent> events = chain_events();
                        const size_t back = command == "scan_path" ? 1 : 2;
                        ASSERT_GE(events.size(), back);
                        EXPECT_EQ(events[events.size() - back].event_type, EventType::SecurityAlert);
                    }
                    // And then it is the baseline.
                    nlohmann::json settled = ok(command, {{"pathId", id}});
                    EXPECT_EQ((settled.is_array() ? settled[0] : settled)["status"], "verified");
                }
            }
        }
    }
}

}  // namespace
}  // namespace oh::testing
