/*
 * Tests verify_file and get_file_tree against a directory protected and scanned in SetUp.
 * verify_file compares a file's current hash with the one from the last scan. It reaches the file
 * from its folder as the scan's walk did: links to folders are not followed, FIFOs are never
 * opened, and depth does not matter. Other cases cover manifests of removed paths, non-UTF-8 names
 * that share one lossy text, and the tree's order and failures.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "commands/command_test_fixture.h"
#include "core/crypto/digest.h"
#include "core/integrity/blocked_writer.h"
#include "core/integrity/deep_tree.h"

namespace oh::testing {
namespace {

class FileCommandTest : public CommandTest {
protected:
    // The scan runs once here, so every test starts with recorded hashes for a.txt and sub/b.txt.
    void SetUp() override {
        CommandTest::SetUp();
        dir_ = make_tree("docs", {{"a.txt", "alpha"}, {"sub/b.txt", "beta"}});
        id_ = protect(dir_);
        ok("scan_path", {{"pathId", id_}});
    }
    std::string file(const std::string& relative) { return (dir_ / relative).string(); }

    fs::path dir_;
    std::string id_;
};

TEST_F(FileCommandTest, VerifyFileComparesWithTheLastScan) {
    nlohmann::json same = ok("verify_file", {{"filePath", file("a.txt")}});
    EXPECT_EQ(same, (nlohmann::json{{"path", file("a.txt")},
                                    {"verified", true},
                                    {"expected_hash", sha256_hex(std::string_view("alpha"))},
                                    {"actual_hash", sha256_hex(std::string_view("alpha"))}}));
    // The raw reply starts with the path key, so the key order of the reply is fixed.
    EXPECT_TRUE(run("verify_file", {{"filePath", file("a.txt")}}).text.starts_with("{\"path\":"));

    write_text(dir_ / "sub/b.txt", "changed");
    nlohmann::json changed = ok("verify_file", {{"filePath", file("sub/b.txt")}});
    EXPECT_EQ(changed["verified"], false);
    EXPECT_EQ(changed["expected_hash"], sha256_hex(std::string_view("beta")));
    EXPECT_EQ(changed["actual_hash"], sha256_hex(std::string_view("changed")));
}

TEST_F(FileCommandTest, VerifyFileFailures) {
    struct Case {
        std::string path;
        std::string error;
    };
    fs::remove(dir_ / "a.txt");
    // Paths match the recorded text exactly, with no change of case and no collapsing of "//"; a
    // folder and the empty path are not found. A recorded file gone from disk is an IO error with
    // errno 2.
    const std::vector<Case> cases = {
        {file("a.txt"), "IO error: No such file or directory (os error 2)"},
        {file("A.txt"), "File not found in any protected path"},
        {dir_.string() + "//sub/b.txt", "File not found in any protected path"},
        {file("sub"), "File not found in any protected path"},
        {"", "File not found in any protected path"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of("verify_file", {{"filePath", c.path}}), c.error) << c.path;
}

// The recorded file is reached from its folder as the walk reached it: a
// folder on the way swapped for a link is not followed (even to a file that
// would match), and a FIFO in the file's place is never opened.
TEST_F(FileCommandTest, VerifyFileReachesTheFileAsTheWalkDid) {
    const fs::path outside = make_tree("outside", {{"b.txt", "beta"}, {"a.txt", "alpha"}});
    fs::rename(dir_ / "sub", root_ / "sub_moved");
    fs::create_directory_symlink(outside, dir_ / "sub");
    // With sub replaced by a link, the walk's refusal to follow it shows as errno 20, even though
    // the link target holds a matching b.txt.
    EXPECT_EQ(error_of("verify_file", {{"filePath", file("sub/b.txt")}}),
              "IO error: Not a directory (os error 20)");

    fs::remove(dir_ / "a.txt");
    ASSERT_EQ(mkfifo(file("a.txt").c_str(), 0644), 0);
    BlockedWriter writer(file("a.txt"));
    ASSERT_TRUE(writer.wait_until_blocked());
    // The answer (errno 95) comes without opening the FIFO, which is why the writer stays blocked.
    EXPECT_EQ(error_of("verify_file", {{"filePath", file("a.txt")}}),
              "IO error: Operation not supported (os error 95)");
    EXPECT_FALSE(writer.released());

    // A link to a file stands for the file, as in the walk.
    fs::remove(dir_ / "a.txt");
    fs::create_symlink(outside / "a.txt", dir_ / "a.txt");
    EXPECT_EQ(ok("verify_file", {{"filePath", file("a.txt")}})["verified"], true);
}

// However deep the file, it is verified from its folder.
TEST_F(FileCommandTest, VerifyFileBelowAPathLongerThanAnyTheSystemTakes) {
    const fs::path deep = make_tree("deep", {});
    // 300 levels of 20-character names make a path over 6000 bytes, longer than Linux's 4096-byte
    // path limit.
    const DeepTree tree = make_deep_tree(deep.string(), 300, std::string(20, 'd'));
    const std::string id = protect(deep);
    EXPECT_EQ(ok("scan_path", {{"pathId", id}})["total_files"], tree.files);
    const std::string bottom = (deep / tree.bottom_file).string();
    EXPECT_EQ(ok("verify_file", {{"filePath", bottom}})["verified"], true);
    write_below(deep.string(), tree.bottom_file, "changed");
    nlohmann::json changed = ok("verify_file", {{"filePath", bottom}});
    EXPECT_EQ(changed["verified"], false);
    EXPECT_EQ(changed["actual_hash"], sha256_hex(std::string_view("changed")));
}

TEST_F(FileCommandTest, VerifyFileFindsManifestsOfRemovedDirectories) {
    ok("remove_protected_path", {{"pathId", id_}});
    // The manifest of the removed path stays on disk and is still used after reload().
    reload();  // the manifest file comes back at the next start
    EXPECT_EQ(ok("verify_file", {{"filePath", file("a.txt")}})["verified"], true);
}

// Two names that are not UTF-8 and read as the same text.
class NonUtf8NameTest : public CommandTest {};

TEST_F(NonUtf8NameTest, StayVerifiedAndAreToldApart) {
    CommandTest& fixture = *this;
    // "a\xff.txt" and "a\xfe.txt" both show as "a\xEF\xBF\xBD.txt" once invalid bytes become
    // U+FFFD.
    const fs::path dir =
        fixture.make_tree("odd", {{"a\xff.txt", "first"}, {"a\xfe.txt", "second"}, {"b.txt", "b"}});
    const std::string id = fixture.protect(dir);
    for (int scan = 0; scan < 3; ++scan) {
        nlohmann::json result = fixture.ok("scan_path", {{"pathId", id}});
        EXPECT_EQ(result["status"], "verified") << "scan " << scan;
        // The first scan has nothing to compare with, so it verifies 0 files; later scans verify
        // all 3.
        EXPECT_EQ(result["verified_files"], scan == 0 ? 0 : 3) << "scan " << scan;
    }
    // Their shared text names neither of them.
    const std::string shown = (dir / "a\xEF\xBF\xBD.txt").string();
    EXPECT_TRUE(fixture.error_of("verify_file", {{"filePath", shown}}).starts_with("Ambiguous file path: "));

    write_text(dir / "a\xff.txt", "second");
    write_text(dir / "a\xfe.txt", "first");
    // Swapping the two contents changes both files, which proves they were hashed under their own
    // byte names.
    nlohmann::json swapped = fixture.ok("scan_path", {{"pathId", id}});
    EXPECT_EQ(swapped["status"], "compromised");
    EXPECT_EQ(swapped["modified_files"], 2);
    EXPECT_EQ(swapped["deleted_files"], 0);
    EXPECT_EQ(swapped["changed_files"].size(), 2u);
    EXPECT_EQ(swapped["changed_files"][0]["path"], "a\xEF\xBF\xBD.txt");

    // The file tree shows the lossy text, as for every other name.
    nlohmann::json tree = fixture.ok("get_file_tree", {{"pathId", id}});
    size_t lossy = 0;
    for (const auto& child : tree["children"]) lossy += child["name"] == "a\xEF\xBF\xBD.txt";
    EXPECT_EQ(lossy, 2u);
}

TEST_F(FileCommandTest, FileTreeOfTheLastScan) {
    // Children are listed folders first, so "sub" precedes "a.txt".
    nlohmann::json tree = ok("get_file_tree", {{"pathId", id_}});
    EXPECT_EQ(tree["path"], dir_.string());
    EXPECT_EQ(tree["is_dir"], true);
    ASSERT_EQ(tree["children"].size(), 2u);
    EXPECT_EQ(tree["children"][0]["name"], "sub");  // folders first
    EXPECT_EQ(tree["children"][1]["name"], "a.txt");
}

TEST_F(FileCommandTest, FileTreeFailures) {
    std::string unscanned = protect(make_tree("other", {}));
    // A protected path that was never scanned has no tree; once removed and reloaded, its id is
    // gone even though verify_file still finds its manifest.
    EXPECT_EQ(error_of("get_file_tree", {{"pathId", unscanned}}), "No scan data available. Run a scan first.");
    ok("remove_protected_path", {{"pathId", id_}});
    reload();
    EXPECT_EQ(error_of("get_file_tree", {{"pathId", id_}}), "Path not found");
}

TEST_F(FileCommandTest, FileTreeOfAnEmptyScanIsTheRootAlone) {
    std::string empty = protect(make_tree("empty", {}));
    ok("scan_path", {{"pathId", empty}});
    // An empty scan yields the root with an empty children array, not a missing field.
    EXPECT_EQ(ok("get_file_tree", {{"pathId", empty}})["children"], nlohmann::json::array());
}

}  // namespace
}  // namespace oh::testing
