// Depth and path length never limit what a walk sees: a tree 300 levels deep,
// whose deepest file's path is about 6,300 bytes, is walked, scanned and its
// files hashed one by one like any other, on one thread or many; and a walk
// through more folders than it keeps open leaves none open behind it.
#include <climits>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "core/crypto/digest.h"
#include "core/integrity/deep_tree.h"
#include "core/integrity/directory_walker.h"
#include "core/integrity/scan.h"
#include "core/integrity/temp_tree.h"
#include "core/integrity/walk.h"

namespace oh {
namespace {

using oh::testing::DeepTree;
using oh::testing::TempTree;

constexpr size_t kLevels = 300;
constexpr size_t kNameSize = 20;

class DeepTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = tree_.make_directory("deep");
        const std::string name =
            testing::name_listed_before_a_file(tree_.make_directory("scratch"), kNameSize);
        deep_ = testing::make_deep_tree(root_, kLevels, name);
        ASSERT_GT(deep_.bottom_file.size(), size_t{PATH_MAX});
    }

    TempTree tree_;
    std::string root_;
    DeepTree deep_;
};

TEST_F(DeepTreeTest, EveryLevelIsWalkedOnEveryThreadCount) {
    for (unsigned threads : {1u, 8u}) {
        ScanConfig config = ScanConfig::standard({});
        config.hash_threads = threads;
        std::vector<std::string> lines;
        auto entries = walk_files(config, root_, [&](std::string_view line) { lines.emplace_back(line); });
        ASSERT_TRUE(entries.has_value()) << entries.error().display();
        EXPECT_TRUE(lines.empty()) << lines.front();
        ASSERT_EQ(entries->size(), deep_.files) << threads << " threads";
        std::set<std::string> relative;
        for (const FileEntry& entry : *entries) {
            relative.insert(entry.relative_path);
            EXPECT_EQ(entry.path, root_ + "/" + entry.relative_path);
        }
        ASSERT_TRUE(relative.contains(deep_.bottom_file));
        for (const FileEntry& entry : *entries) {
            if (entry.relative_path == deep_.bottom_file) {
                EXPECT_EQ(entry.hash, sha256_hex("bottom"));
            }
        }
        EXPECT_EQ(open_directory_handles(), 0u);
    }
}

TEST_F(DeepTreeTest, AChangeAtTheBottomCompromisesTheFolder) {
    ProtectedPath folder;
    folder.id = "deep";
    folder.path = root_;
    auto first = scan_protected_path(ScanConfig::standard({}), folder, nullptr);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->result.total_files, deep_.files);

    testing::write_below(root_, deep_.bottom_file, "changed at the bottom");
    auto second = scan_protected_path(ScanConfig::standard({}), folder, &first->entries);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->result.status, IntegrityStatus::Compromised);
    EXPECT_EQ(second->result.verified_files, deep_.files - 1);
    EXPECT_EQ(second->result.modified_files, 1u);
    EXPECT_EQ(second->result.changed_files,
              (std::vector<FileChange>{{deep_.bottom_file, FileStatus::Modified, sha256_hex("bottom"),
                                        sha256_hex("changed at the bottom")}}));
}

TEST_F(DeepTreeTest, TheBottomFileIsHashedFromItsFolder) {
    EXPECT_EQ(hash_file_below(root_, deep_.bottom_file).value(), sha256_hex("bottom"));
    EXPECT_EQ(hash_file_below(root_ + "/", deep_.bottom_file).value(), sha256_hex("bottom"));
    EXPECT_EQ(hash_file_below(root_, deep_.bottom_file + ".missing").error().display(),
              "IO error: No such file or directory (os error 2)");
}

// Folders far above the walk are closed and opened again on its way back. One
// moved meanwhile is found again by name from the root; one that is gone from
// where it was listed is a walk error, and the walk goes on above it.
TEST(DeepTreeMoves, FoldersMovedDuringTheWalkAreFoundAgainOrReported) {
    for (bool parent_renamed_too : {false, true}) {
        TempTree tree;
        const std::string root = tree.make_directory("deep");
        const std::string name = testing::name_listed_before_a_file(tree.make_directory("scratch"), 8);
        const size_t levels = kMaxOpenDepth + 6;
        const DeepTree deep = testing::make_deep_tree(root, levels, name);
        const std::string level1 = root + "/" + name;
        const std::string level2 = level1 + "/" + name;

        ScanConfig config = ScanConfig::standard({});
        config.hash_threads = 1;  // entries are taken as they are walked
        std::vector<FileEntry> entries;
        std::vector<std::string> lines;
        bool moved = false;
        auto walked = walk_entries(
            config, root,
            [&](FileEntry&& entry) {
                // Deep below them, where the walk has closed both.
                if (!moved && std::count(entry.relative_path.begin(), entry.relative_path.end(), '/') >=
                                  static_cast<long>(levels - 2)) {
                    std::filesystem::rename(level2, root + "/moved_up");
                    if (parent_renamed_too) std::filesystem::rename(level1, root + "/renamed");
                    moved = true;
                }
                entries.push_back(std::move(entry));
            },
            [&](std::string_view line) { lines.emplace_back(line); });
        ASSERT_TRUE(walked.has_value());
        ASSERT_TRUE(moved);
        std::set<std::string> relative;
        for (const FileEntry& entry : entries) relative.insert(entry.relative_path);
        EXPECT_TRUE(relative.contains("first") && relative.contains("last")) << "the root is walked whole";
        if (!parent_renamed_too) {
            EXPECT_TRUE(lines.empty()) << lines.front();
            EXPECT_EQ(entries.size(), deep.files);
        } else {
            EXPECT_EQ(lines, std::vector<std::string>{"Walk error: IO error for operation on " + level1 +
                                                      ": No such file or directory (os error 2)"});
            EXPECT_LT(entries.size(), deep.files);
        }
        EXPECT_EQ(open_directory_handles(), 0u);
    }
}

// More folders than the walk keeps open, each with files in flight on other
// threads: every file is seen, in the one-thread walk's order.
TEST(ManyFolders, MoreFoldersThanOpenHandlesAreWalkedWholeAndClosed) {
    TempTree tree;
    const size_t folders = kMaxOpenHandles * 3;
    for (size_t i = 0; i < folders; ++i) {
        tree.write("f" + std::to_string(i) + "/a.txt", std::to_string(i));
        tree.write("f" + std::to_string(i) + "/b.txt", std::string(i % 5000, 'b'));
    }
    ScanConfig one = ScanConfig::standard({});
    one.hash_threads = 1;
    ScanConfig many = one;
    many.hash_threads = 8;
    auto reference = walk_files(one, tree.root());
    auto parallel = walk_files(many, tree.root());
    ASSERT_TRUE(reference.has_value() && parallel.has_value());
    EXPECT_EQ(reference->size(), folders * 2);
    EXPECT_EQ(*parallel, *reference);
    EXPECT_EQ(open_directory_handles(), 0u);
}

}  // namespace
}  // namespace oh
