/*
 * Tests how a scan of a protected path sorts each file against a previous manifest into verified,
 * modified, new or deleted, and what status, Merkle root and changed-file list it derives from
 * that. A parameterized table runs one three-file tree through every kind of change, and further
 * tests pin down repeated manifest entries, that a rescan answers like a scan, and roots that
 * vanish and return. Other tests fix the order and cap of the listed changes, and the JSON form of
 * ScanResult. Each test builds its own TempTree, so no test depends on files another one left
 * behind.
 */
#include "core/integrity/scan.h"

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <tuple>

#include "core/crypto/digest.h"
#include "core/integrity/merkle.h"
#include "core/integrity/rescan_changes.h"
#include "core/integrity/temp_tree.h"
#include "core/integrity/walk.h"

namespace oh {
namespace {

using oh::testing::TempTree;

// None passes a null manifest, Empty passes an empty list, and FirstWalk passes the walk that was
// taken before the change.
enum class Previous { None, Empty, FirstWalk };

// The counts are in ScanResult order: total, verified, modified, new, deleted, followed by the
// status.
struct Expected {
    uint64_t total, verified, modified, added, deleted;
    IntegrityStatus status;
};

struct ScanCase {
    std::string name;
    Previous previous;
    // The change is a callable, so each case can alter the tree in its own way after the first
    // walk.
    std::function<void(const TempTree&)> change;  // between the first walk and the scan
    std::vector<std::string> patterns;            // of the scan
    Expected expected;
};

// gtest prints each parameter through this overload, so a failure names the case instead of
// dumping its bytes.
void PrintTo(const ScanCase& c, std::ostream* os) {
    *os << c.name;
}

// Only id and path are set; every other member keeps its default. CountsAndStatus expects "id-1"
// back as the result's path_id.
ProtectedPath protected_path(const std::string& path) {
    ProtectedPath p;
    p.id = "id-1";
    p.path = path;
    return p;
}

class ScanClassification : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ScanClassification, CountsAndStatus) {
    const ScanCase& c = GetParam();
    TempTree tree;
    // The tree has three files at three depths: a.txt, sub/b.txt and sub/deeper/c.txt.
    tree.write("a.txt", "alpha");
    tree.write("sub/b.txt", "beta");
    tree.write("sub/deeper/c.txt", "gamma");
    std::vector<FileEntry> previous;
    // The first walk uses no extra patterns, while the scan uses c.patterns. This is how
    // newly_excluded drops a file that the baseline still holds.
    if (c.previous == Previous::FirstWalk) previous = *walk_files(ScanConfig::standard({}), tree.root());
    c.change(tree);

    std::vector<std::string> lines;
    Result<ScanOutcome> outcome =
        scan_protected_path(ScanConfig::standard(c.patterns), protected_path(tree.root()),
                            c.previous == Previous::None ? nullptr : &previous,
                            [&](std::string_view line) { lines.emplace_back(line); });
    ASSERT_TRUE(outcome.has_value()) << outcome.error().display();
    const ScanResult& r = outcome->result;
    EXPECT_EQ(r.path_id, "id-1");
    EXPECT_EQ(r.path, tree.root());
    EXPECT_EQ(r.total_files, c.expected.total);
    EXPECT_EQ(r.verified_files, c.expected.verified);
    EXPECT_EQ(r.modified_files, c.expected.modified);
    EXPECT_EQ(r.new_files, c.expected.added);
    EXPECT_EQ(r.deleted_files, c.expected.deleted);
    EXPECT_EQ(r.status, c.expected.status);
    EXPECT_TRUE(r.errors.empty());
    // On these trees no file fails to hash, so the scan reports no line at all.
    EXPECT_TRUE(lines.empty());

    // The outcome carries the very list the result was computed from.
    ASSERT_EQ(outcome->entries.size(), r.total_files);
    std::vector<std::string> digests;
    for (const FileEntry& e : outcome->entries) digests.push_back(e.hash);
    EXPECT_EQ(r.merkle_root, compute_merkle_root(digests));
    EXPECT_EQ(outcome->entries, *walk_files(ScanConfig::standard(c.patterns), tree.root()));
}

// Shared by every case that leaves the tree as it was after the first walk.
auto unchanged = [](const TempTree&) {};

// Files that are only new keep the status Verified, as first_scan, empty_previous and added show;
// any modified or deleted file makes it Compromised. A rename counts as one new and one deleted
// file, and so does changing only the case of a name. newly_excluded and too_large_now show that a
// file the scan no longer walks counts as deleted.
INSTANTIATE_TEST_SUITE_P(
    Changes, ScanClassification,
    ::testing::Values(
        ScanCase{"first_scan", Previous::None, unchanged, {}, {3, 0, 0, 3, 0, IntegrityStatus::Verified}},
        ScanCase{
            "empty_previous", Previous::Empty, unchanged, {}, {3, 0, 0, 3, 0, IntegrityStatus::Verified}},
        ScanCase{"unchanged", Previous::FirstWalk, unchanged, {}, {3, 3, 0, 0, 0, IntegrityStatus::Verified}},
        ScanCase{"modified",
                 Previous::FirstWalk,
                 [](const TempTree& t) { t.write("sub/b.txt", "BETA"); },
                 {},
                 {3, 2, 1, 0, 0, IntegrityStatus::Compromised}},
        ScanCase{"deleted",
                 Previous::FirstWalk,
                 [](const TempTree& t) { std::filesystem::remove(t.path("a.txt")); },
                 {},
                 {2, 2, 0, 0, 1, IntegrityStatus::Compromised}},
        ScanCase{"added",
                 Previous::FirstWalk,
                 [](const TempTree& t) { t.write("new.txt", "n"); },
                 {},
                 {4, 3, 0, 1, 0, IntegrityStatus::Verified}},
        ScanCase{"renamed",
                 Previous::FirstWalk,
                 [](const TempTree& t) { std::filesystem::rename(t.path("a.txt"), t.path("z.txt")); },
                 {},
                 {3, 2, 0, 1, 1, IntegrityStatus::Compromised}},
        ScanCase{"case_changed",
                 Previous::FirstWalk,
                 [](const TempTree& t) { std::filesystem::rename(t.path("a.txt"), t.path("A.txt")); },
                 {},
                 {3, 2, 0, 1, 1, IntegrityStatus::Compromised}},
        ScanCase{"emptied",
                 Previous::FirstWalk,
                 [](const TempTree& t) {
                     // emptied removes all three files, so the scan finds 0 files and counts all 3
                     // baseline files as deleted.
                     std::filesystem::remove(t.path("a.txt"));
                     std::filesystem::remove_all(t.path("sub"));
                 },
                 {},
                 {0, 0, 0, 0, 3, IntegrityStatus::Compromised}},
        ScanCase{"newly_excluded",
                 Previous::FirstWalk,
                 unchanged,
                 {"b.txt"},
                 {2, 2, 0, 0, 1, IntegrityStatus::Compromised}},
        ScanCase{"too_large_now",
                 Previous::FirstWalk,
                 [](const TempTree& t) { std::filesystem::resize_file(t.path("a.txt"), 104857601); },
                 {},
                 {2, 2, 0, 0, 1, IntegrityStatus::Compromised}}),
    [](const ::testing::TestParamInfo<ScanCase>& info) { return info.param.name; });

// With no file and no manifest the status is Verified, and merkle_root stays empty rather than
// holding a hash.
TEST(Scan, EmptyDirectoryWithoutPreviousManifestIsVerifiedWithNoRoot) {
    TempTree tree;
    Result<ScanOutcome> outcome =
        scan_protected_path(ScanConfig::standard({}), protected_path(tree.root()), nullptr);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->result.status, IntegrityStatus::Verified);
    EXPECT_EQ(outcome->result.total_files, 0u);
    EXPECT_EQ(outcome->result.merkle_root, std::nullopt);
    EXPECT_TRUE(outcome->entries.empty());
}

// Only relative_path and hash of the previous entries count; of two entries
// with one relative path the later decides, and each that is gone counts.
TEST(Scan, RepeatedPreviousEntries) {
    TempTree tree;
    tree.write("a.txt", "alpha");
    FileEntry stale{"x", "a.txt", std::string(64, '0'), 999, {}, FileStatus::Modified};
    FileEntry current{"y", "a.txt", sha256_hex("alpha"), 0, {}, FileStatus::Unknown};
    FileEntry gone{"z", "gone.txt", sha256_hex("g"), 1, {}, FileStatus::Unknown};

    // In stale, current, gone, gone, current comes later for a.txt and matches the content, so 1
    // file is verified and 0 are modified. gone.txt appears twice and is counted deleted twice.
    std::vector<FileEntry> later_matches = {stale, current, gone, gone};
    auto first = scan_protected_path(ScanConfig::standard({}), protected_path(tree.root()), &later_matches);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->result.verified_files, 1u);
    EXPECT_EQ(first->result.modified_files, 0u);
    EXPECT_EQ(first->result.deleted_files, 2u);

    // Here stale comes after current, so its hash decides: a.txt counts as modified, nothing is
    // deleted, and the status becomes Compromised.
    std::vector<FileEntry> later_differs = {current, stale};
    auto second = scan_protected_path(ScanConfig::standard({}), protected_path(tree.root()), &later_differs);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->result.modified_files, 1u);
    EXPECT_EQ(second->result.deleted_files, 0u);
    EXPECT_EQ(second->result.status, IntegrityStatus::Compromised);
}

// A rescan that takes over the unchanged entries of the manifest answers
// exactly what a scan against a copy of it answers, whatever moved.
TEST(Rescan, AnswersAsAScanAgainstTheSameManifest) {
    for (const auto& [name, change] : oh::testing::rescan_changes()) {
        SCOPED_TRACE(name);
        TempTree tree;
        oh::testing::write_rescan_tree(tree);
        std::vector<FileEntry> manifest = *walk_files(ScanConfig::standard({}), tree.root());
        change(tree);

        // scan_protected_path gets a copy taken before the rescan runs. rescan_protected_path is
        // handed manifest itself, so the two calls do not share one list.
        const std::vector<FileEntry> copy = manifest;
        auto expected = scan_protected_path(ScanConfig::standard({}), protected_path(tree.root()), &copy);
        auto actual = rescan_protected_path(ScanConfig::standard({}), protected_path(tree.root()), manifest);
        ASSERT_TRUE(expected.has_value() && actual.has_value());
        // The durations differ, so they are made equal before the whole results are compared.
        actual->result.scan_duration_ms = expected->result.scan_duration_ms;
        EXPECT_EQ(actual->result, expected->result);
        EXPECT_EQ(actual->entries, expected->entries);
    }
}

// Ways a scanned folder ("folder", holding a.txt and sub/b.txt) stops being a
// readable folder, and comes back unchanged.
struct VanishCase {
    std::string name;
    std::function<void(const TempTree&)> vanish;
    std::function<void(const TempTree&)> restore;
    // Only no_longer_readable sets this; permissions do not stop root, so that case is skipped
    // when the effective uid is 0.
    bool needs_permissions = false;
};

void PrintTo(const VanishCase& c, std::ostream* os) {
    *os << c.name;
}

// Also serves as the restore step of the deleted case, writing the same two contents back.
void fill_folder(const TempTree& tree) {
    tree.write("folder/a.txt", "alpha");
    tree.write("folder/sub/b.txt", "beta");
}

void move(const TempTree& tree, const std::string& from, const std::string& to) {
    std::filesystem::rename(tree.path(from), tree.path(to));
}

// Each restore puts back exactly what was there before, so the rescan after it must find both
// files verified.
const VanishCase kVanishCases[] = {
    {"deleted", [](const TempTree& tree) { std::filesystem::remove_all(tree.path("folder")); }, fill_folder},
    {"moved_away", [](const TempTree& tree) { move(tree, "folder", "away"); },
     [](const TempTree& tree) { move(tree, "away", "folder"); }},
    {"replaced_by_a_file",
     [](const TempTree& tree) {
         move(tree, "folder", "away");
         // A regular file now stands at the folder's path, so the path exists but is not a folder.
         tree.write("folder", "a file now");
     },
     [](const TempTree& tree) {
         std::filesystem::remove(tree.path("folder"));
         move(tree, "away", "folder");
     }},
    {"no_longer_readable", [](const TempTree& tree) { chmod(tree.path("folder").c_str(), 0); },
     [](const TempTree& tree) { chmod(tree.path("folder").c_str(), 0755); }, true},
};

class VanishedRoot : public ::testing::TestWithParam<VanishCase> {};

// Every file of the baseline is gone; the baseline itself stays untouched, so
// the folder verifies again once it is back.
TEST_P(VanishedRoot, CountsTheWholeBaselineDeletedAndKeepsIt) {
    const VanishCase& c = GetParam();
    if (c.needs_permissions && geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
    TempTree tree;
    const std::string folder = tree.path("folder");
    fill_folder(tree);
    // The manifest is walked from folder itself, so its relative paths are a.txt and sub/b.txt.
    std::vector<FileEntry> manifest = *walk_files(ScanConfig::standard({}), folder);
    const std::vector<FileEntry> before = manifest;
    c.vanish(tree);

    // Both the scan and the rescan must give the same result, and neither may change manifest.
    for (bool rescan : {false, true}) {
        std::vector<std::string> lines;
        const auto collect = [&](std::string_view line) { lines.emplace_back(line); };
        auto outcome =
            rescan
                ? rescan_protected_path(ScanConfig::standard({}), protected_path(folder), manifest, collect)
                : scan_protected_path(ScanConfig::standard({}), protected_path(folder), &manifest, collect);
        ASSERT_TRUE(outcome.has_value()) << outcome.error().display();
        EXPECT_TRUE(outcome->result.root_gone);
        ScanResult& result = outcome->result;
        // The duration is zeroed so that it matches the 0 in expected.
        result.scan_duration_ms = 0;
        // Every count is 0 except deleted, which is 2 for the two baseline files. There is no
        // Merkle root, a single "Path not found" error, the baseline stays Intact, and root_gone
        // is set.
        ScanResult expected{"id-1",
                            folder,
                            IntegrityStatus::Compromised,
                            0,
                            0,
                            0,
                            0,
                            2,
                            std::nullopt,
                            0,
                            {"Path not found: " + folder},
                            {},
                            false,
                            {},
                            BaselineState::Intact,
                            true};
        // changed_files lists the baseline files in manifest order, each marked Deleted with its
        // old hash and no new one. alerted_changes holds the same items sorted by path.
        for (const FileEntry& entry : before)
            expected.changed_files.push_back(
                {entry.relative_path, FileStatus::Deleted, entry.hash, std::nullopt});
        expected.alerted_changes = expected.changed_files;
        std::ranges::sort(expected.alerted_changes, {}, &FileChange::path);
        EXPECT_EQ(result, expected);
        EXPECT_TRUE(outcome->entries.empty());
        EXPECT_EQ(manifest, before);
        EXPECT_TRUE(lines.empty());
    }

    c.restore(tree);
    auto back = rescan_protected_path(ScanConfig::standard({}), protected_path(folder), manifest);
    ASSERT_TRUE(back.has_value());
    EXPECT_FALSE(back->result.root_gone);
    EXPECT_EQ(back->result.status, IntegrityStatus::Verified);
    EXPECT_EQ(back->result.verified_files, 2u);
}

INSTANTIATE_TEST_SUITE_P(Ways, VanishedRoot, ::testing::ValuesIn(kVanishCases),
                         [](const auto& info) { return info.param.name; });

// Five baseline files and a cap of 3: deleted_files stays 5, only 3 changes are listed, and the
// list is flagged as truncated.
TEST(Scan, VanishedRootCutsItsListAtTheCap) {
    TempTree tree;
    const std::string folder = tree.make_directory("folder");
    for (int i = 0; i < 5; ++i) tree.write("folder/f" + std::to_string(i), "x");
    std::vector<FileEntry> manifest = *walk_files(ScanConfig::standard({}), folder);
    std::filesystem::remove_all(folder);
    ScanConfig config = ScanConfig::standard({});
    config.max_listed_changes = 3;
    auto outcome = scan_protected_path(config, protected_path(folder), &manifest);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->result.deleted_files, 5u);
    EXPECT_EQ(outcome->result.changed_files.size(), 3u);
    EXPECT_TRUE(outcome->result.changed_files_truncated);
}

// A single file protected on its own that is gone; and a folder scanned while
// empty, which has no file to lose but is gone all the same.
TEST(Scan, VanishedFileRootAndEmptyFolderAreGoneToo) {
    TempTree tree;
    const std::string file = tree.write("single.txt", "s");
    std::vector<FileEntry> file_manifest = *walk_files(ScanConfig::standard({}), file);
    const std::string empty = tree.make_directory("empty");
    std::vector<FileEntry> empty_manifest;
    std::filesystem::remove(file);
    std::filesystem::remove(empty);
    // Each tuple holds a root, its manifest and the expected deletions. The file loses 1, while
    // the empty folder loses none yet still counts as gone and compromised.
    for (auto& [root, manifest, deleted] :
         {std::tuple{file, &file_manifest, 1u}, std::tuple{empty, &empty_manifest, 0u}}) {
        auto outcome = scan_protected_path(ScanConfig::standard({}), protected_path(root), manifest);
        ASSERT_TRUE(outcome.has_value());
        EXPECT_TRUE(outcome->result.root_gone) << root;
        EXPECT_EQ(outcome->result.status, IntegrityStatus::Compromised);
        EXPECT_EQ(outcome->result.deleted_files, deleted);
        EXPECT_EQ(outcome->result.errors, std::vector<std::string>{"Path not found: " + root});
    }
    // A file protected on its own stays a file: a file at its place is scanned.
    tree.write("single.txt", "s");
    auto again = scan_protected_path(ScanConfig::standard({}), protected_path(file), &file_manifest);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->result.status, IntegrityStatus::Verified);
}

// A folder never scanned has no baseline to lose: its walk's failure is the answer.
TEST(Scan, WalkFailureIsAnsweredUnchanged) {
    TempTree tree;
    const std::string missing = tree.path("gone");
    Result<ScanOutcome> outcome =
        scan_protected_path(ScanConfig::standard({}), protected_path(missing), nullptr);
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error(), AppError::path_not_found(missing));
}

// The changed files come in walk order with both hashes; the gone ones follow
// in the order of the previous manifest.
TEST(Scan, ListsEachChangedFileWithBothHashes) {
    TempTree tree;
    tree.write("a.txt", "alpha");
    tree.write("b.txt", "beta");
    tree.write("c.txt", "gamma");
    std::vector<FileEntry> previous = *walk_files(ScanConfig::standard({}), tree.root());
    // gone-2 is appended before gone-1, and the expected list keeps that order, so deleted files
    // are not sorted by name.
    previous.push_back(FileEntry{"", "gone-2.txt", sha256_hex("g2"), 2, {}, FileStatus::Unknown});
    previous.push_back(FileEntry{"", "gone-1.txt", sha256_hex("g1"), 2, {}, FileStatus::Unknown});
    tree.write("b.txt", "BETA");
    tree.write("new.txt", "n");

    auto outcome = scan_protected_path(ScanConfig::standard({}), protected_path(tree.root()), &previous);
    ASSERT_TRUE(outcome.has_value());
    std::vector<FileChange> expected;
    // The expected list is built by going through outcome->entries, so the walk's order decides
    // where b.txt and new.txt come.
    for (const FileEntry& entry : outcome->entries) {
        if (entry.relative_path == "b.txt")
            expected.push_back({"b.txt", FileStatus::Modified, sha256_hex("beta"), sha256_hex("BETA")});
        if (entry.relative_path == "new.txt")
            expected.push_back({"new.txt", FileStatus::New, std::nullopt, sha256_hex("n")});
    }
    expected.push_back({"gone-2.txt", FileStatus::Deleted, sha256_hex("g2"), std::nullopt});
    expected.push_back({"gone-1.txt", FileStatus::Deleted, sha256_hex("g1"), std::nullopt});
    EXPECT_EQ(outcome->result.changed_files, expected);
    EXPECT_FALSE(outcome->result.changed_files_truncated);
}

// A first scan lists every file as new, up to the cap; the counts stay exact.
TEST(Scan, ChangedFilesAreCappedAndFlagged) {
    TempTree tree;
    ScanConfig config = ScanConfig::standard({});
    config.max_listed_changes = 10;
    // There are 11 files, one more than the cap of 10.
    for (size_t i = 0; i < config.max_listed_changes + 1; ++i) tree.write("f" + std::to_string(i), "x");

    auto outcome = scan_protected_path(config, protected_path(tree.root()), nullptr);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->result.new_files, config.max_listed_changes + 1);
    EXPECT_EQ(outcome->result.changed_files.size(), config.max_listed_changes);
    EXPECT_TRUE(outcome->result.changed_files_truncated);
    // The list is cut at its end: the first listed change is the first walked entry.
    EXPECT_EQ(outcome->result.changed_files.front().path, outcome->entries.front().relative_path);

    // A rescan against its own entries finds nothing changed, so the list is empty and not flagged
    // as truncated.
    std::vector<FileEntry> previous = outcome->entries;
    auto rescan = scan_protected_path(config, protected_path(tree.root()), &previous);
    ASSERT_TRUE(rescan.has_value());
    EXPECT_TRUE(rescan->result.changed_files.empty());
    EXPECT_FALSE(rescan->result.changed_files_truncated);
}

TEST(ScanResultJson, AllMembersInOrder) {
    // The quote in the id and the backslash in the path must come out escaped. deleted_files is 2
    // while only one deleted file is listed, so the counts are written as they stand and are not
    // derived from the list.
    ScanResult r{"id\"1", "C:\\Data", IntegrityStatus::Compromised, 3, 1, 1, 1, 2, std::nullopt, 0, {}, {},
                 false,   {}};
    r.changed_files = {{"d/m.txt", FileStatus::Modified, "aa", "bb"},
                       {"n.txt", FileStatus::New, std::nullopt, "cc"},
                       {"g.txt", FileStatus::Deleted, "dd", std::nullopt}};
    r.changed_files_truncated = true;
    EXPECT_EQ(
        r.to_json(),
        R"({"path_id":"id\"1","path":"C:\\Data","status":"compromised","total_files":3,"verified_files":1,)"
        R"("modified_files":1,"new_files":1,"deleted_files":2,"merkle_root":null,"scan_duration_ms":0,"errors":[],)"
        R"("changed_files":[{"path":"d/m.txt","change":"modified","previous_hash":"aa","current_hash":"bb"},)"
        R"({"path":"n.txt","change":"new","previous_hash":null,"current_hash":"cc"},)"
        R"({"path":"g.txt","change":"deleted","previous_hash":"dd","current_hash":null}],)"
        R"("changed_files_truncated":true})");
    // A duration of the largest uint64 value must be written as its full integer digits, and an
    // Unknown status as "unknown".
    ScanResult failed{"i",
                      "/p",
                      IntegrityStatus::Unknown,
                      0,
                      0,
                      0,
                      0,
                      0,
                      "ab",
                      18446744073709551615u,
                      {"Path not found: /p"},
                      {},
                      false,
                      {}};
    EXPECT_EQ(failed.to_json(),
              R"({"path_id":"i","path":"/p","status":"unknown","total_files":0,"verified_files":0,)"
              R"("modified_files":0,"new_files":0,"deleted_files":0,"merkle_root":"ab",)"
              R"("scan_duration_ms":18446744073709551615,"errors":["Path not found: /p"],)"
              R"("changed_files":[],"changed_files_truncated":false})");
    // Results are joined with a comma inside brackets, and an empty list gives "[]".
    EXPECT_EQ(ScanResult::list_to_json({failed, failed}),
              "[" + failed.to_json() + "," + failed.to_json() + "]");
    EXPECT_EQ(ScanResult::list_to_json({}), "[]");
}

}  // namespace
}  // namespace oh
