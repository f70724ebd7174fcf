// What a walk keeps open fits the open-file limit in force: under a tight soft
// limit a deep and a wide tree are walked whole on one thread or many, and a
// walk that runs out of descriptors all the same fails with the shortage's
// error, never answering a part of the tree (nor a root it could not hold
// taken for a gone one).
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "core/crypto/digest.h"
#include "core/integrity/deep_tree.h"
#include "core/integrity/descriptor_limit.h"
#include "core/integrity/directory_walker.h"
#include "core/integrity/handle_budget.h"
#include "core/integrity/scan.h"
#include "core/integrity/temp_tree.h"
#include "core/integrity/walk.h"
#include "core/io/open_file_limit.h"

namespace oh {
namespace {

using oh::testing::SoftDescriptorLimit;
using oh::testing::TempTree;

const std::string kShortage = "IO error: Too many open files (os error 24)";

// 150 levels, each with two files (a walk comes back to every level), and 600
// folders of one file each: several times what a tight limit lets a walk hold.
struct Trees {
    Trees() {
        deep = temp.make_directory("deep");
        const std::string name = testing::name_listed_before_a_file(temp.make_directory("scratch"), 8);
        deep_files = testing::make_deep_tree(deep, 150, name).files;
        wide = temp.make_directory("wide");
        for (size_t i = 0; i < wide_files; ++i)
            temp.write("wide/d" + std::to_string(i) + "/f.txt", std::to_string(i));
    }

    TempTree temp;
    std::string deep;
    size_t deep_files = 0;
    std::string wide;
    size_t wide_files = 600;
};

// Built once for the whole file.
const Trees& trees() {
    static const Trees built;
    return built;
}

TEST(HandleBudget, FitsEveryLimitBesideTheReserveAndKeepsTheCapsUnderALargeOne) {
    struct Case {
        size_t limit;
        unsigned wanted_threads;
    };
    for (const Case& c : std::vector<Case>{
             {16, 8}, {32, 8}, {32, 1}, {64, 8}, {64, 2}, {100, 16}, {256, 8}, {1024, 8}, {1u << 20, 64}}) {
        SCOPED_TRACE(std::to_string(c.limit) + " descriptors, " + std::to_string(c.wanted_threads) +
                     " threads");
        const HandleBudget budget = HandleBudget::for_limit(c.limit, c.wanted_threads);
        EXPECT_GE(budget.hash_threads, 1u);
        EXPECT_LE(budget.hash_threads, c.wanted_threads);
        // The branch alone never fills the directories a walk may hold.
        EXPECT_GE(budget.open_depth, 1u);
        EXPECT_LT(budget.open_depth, budget.directories);
        // Directories, two per hashing thread, two while a parent is reopened:
        // at most half the limit, and never more than all but 128.
        const size_t walk_at_most = budget.directories + 2 * size_t{budget.hash_threads} + 2;
        EXPECT_LE(walk_at_most, c.limit - std::min<size_t>(c.limit / 2, 128));
    }
    EXPECT_EQ(HandleBudget::for_limit(SIZE_MAX, 8), (HandleBudget{kMaxOpenHandles, kMaxOpenDepth, 8}));
    EXPECT_EQ(HandleBudget::for_limit(1024, 8), (HandleBudget{kMaxOpenHandles, kMaxOpenDepth, 8}));
}

TEST(HandleBudget, RaisingTheLimitTakesTheSoftLimitToTheHardOne) {
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    if (saved.rlim_max == RLIM_INFINITY) GTEST_SKIP() << "no hard limit to raise to";
    {
        const auto low = SoftDescriptorLimit::at(64);
        ASSERT_TRUE(low.ok());
        EXPECT_EQ(open_file_limit(), 64u);
        raise_open_file_limit();
        EXPECT_EQ(open_file_limit(), static_cast<size_t>(saved.rlim_max));
    }
}

TEST(WalkUnderALimit, DeepAndWideTreesAreWalkedWholeUnderATightSoftLimit) {
    for (rlim_t limit : {32, 64}) {
        for (unsigned threads : {1u, 8u}) {
            for (const auto& [root, files] :
                 {std::pair{trees().deep, trees().deep_files}, std::pair{trees().wide, trees().wide_files}}) {
                SCOPED_TRACE(root + " under " + std::to_string(limit) + " on " + std::to_string(threads));
                ScanConfig config = ScanConfig::standard({});
                config.hash_threads = threads;
                std::vector<std::string> lines;
                Result<std::vector<FileEntry>> entries = fail(AppError::io("not walked"));
                {
                    const auto tight = SoftDescriptorLimit::at(limit);
                    ASSERT_TRUE(tight.ok());
                    entries =
                        walk_files(config, root, [&](std::string_view line) { lines.emplace_back(line); });
                }
                ASSERT_TRUE(entries.has_value()) << entries.error().display();
                EXPECT_EQ(entries->size(), files);
                EXPECT_TRUE(lines.empty()) << lines.front();
                EXPECT_EQ(open_directory_handles(), 0u);
            }
        }
    }
}

// Far fewer descriptors left than the limit suggests (most of them held by
// the rest of the program): a walk gets the whole tree or fails with the
// shortage, whoever meets it (the walker, a hashing thread, a parent reopened).
TEST(WalkUnderALimit, RunningOutOfDescriptorsFailsTheWalkInsteadOfLeavingPartsOut) {
    for (int free : {0, 1, 2, 3, 4, 6, 9}) {
        for (unsigned threads : {1u, 4u}) {
            for (const auto& [root, files] :
                 {std::pair{trees().deep, trees().deep_files}, std::pair{trees().wide, trees().wide_files}}) {
                SCOPED_TRACE(root + " with " + std::to_string(free) + " free on " + std::to_string(threads));
                ScanConfig config = ScanConfig::standard({});
                config.hash_threads = threads;
                std::vector<std::string> lines;
                Result<std::vector<FileEntry>> entries = fail(AppError::io("not walked"));
                {
                    const auto left = SoftDescriptorLimit::leaving(free);
                    ASSERT_TRUE(left.ok());
                    entries =
                        walk_files(config, root, [&](std::string_view line) { lines.emplace_back(line); });
                }
                if (entries) {
                    EXPECT_GE(free, 2) << "walked with almost no descriptor";
                    EXPECT_EQ(entries->size(), files);
                } else {
                    EXPECT_EQ(entries.error().display(), kShortage);
                }
                EXPECT_TRUE(lines.empty()) << lines.front();
                EXPECT_EQ(open_directory_handles(), 0u);
            }
        }
    }
}

TEST(WalkUnderALimit, ARootThatCannotBeOpenedForWantOfDescriptorsIsNotAGoneRoot) {
    ScanConfig config = ScanConfig::standard({});
    config.hash_threads = 1;
    ProtectedPath folder;
    folder.id = "wide";
    folder.path = trees().wide;
    auto first = scan_protected_path(config, folder, nullptr);
    ASSERT_TRUE(first.has_value());
    std::vector<FileEntry> manifest = first->entries;
    const std::vector<FileEntry> kept = manifest;

    Result<ScanOutcome> rescan = fail(AppError::io("not scanned"));
    {
        const auto none = SoftDescriptorLimit::leaving(0);
        ASSERT_TRUE(none.ok());
        rescan = rescan_protected_path(config, folder, manifest);
    }
    ASSERT_FALSE(rescan.has_value()) << "status " << static_cast<int>(rescan->result.status) << ", "
                                     << rescan->result.deleted_files << " deleted";
    EXPECT_EQ(rescan.error().display(), kShortage);
    EXPECT_EQ(manifest, kept);
}

TEST(WalkUnderALimit, HashingAFileBelowItsFolderAnswersTheShortage) {
    const std::string folder = trees().wide;  // built before any limit
    const std::string bottom = "d7/f.txt";
    Result<std::string> hashed = fail(AppError::io("not hashed"));
    for (int free : {0, 1, 2}) {
        SCOPED_TRACE(free);
        {
            const auto left = SoftDescriptorLimit::leaving(free);
            ASSERT_TRUE(left.ok());
            hashed = hash_file_below(folder, bottom);
        }
        ASSERT_FALSE(hashed.has_value());
        EXPECT_EQ(hashed.error().display(), kShortage);
    }
    EXPECT_EQ(hash_file_below(folder, bottom).value(), sha256_hex("7"));
}

}  // namespace
}  // namespace oh
