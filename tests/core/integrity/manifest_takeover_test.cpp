// A rescan takes entries over from the manifest it ran against; a caller that
// cannot record the outcome gives them back, and the manifest is again exactly
// the list it was, whatever the scan found.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "core/integrity/scan.h"
#include "core/integrity/temp_tree.h"
#include "core/integrity/walk.h"

namespace oh {
namespace {

using oh::testing::TempTree;

ProtectedPath protected_path(const std::string& path) {
    ProtectedPath directory;
    directory.id = "id";
    directory.path = path;
    return directory;
}

TEST(ManifestTakeover, GivingBackRestoresTheManifestExactly) {
    const std::vector<std::pair<std::string, std::function<void(const TempTree&)>>> changes = {
        {"unchanged", [](const TempTree&) {}},
        {"one modified", [](const TempTree& t) { t.write("sub/b.txt", "BETA"); }},
        {"two modified",
         [](const TempTree& t) {
             t.write("a.txt", "ALPHA");
             t.write("sub/c.txt", "GAMMA");
         }},
        {"one added", [](const TempTree& t) { t.write("sub/aa.txt", "new"); }},
        {"one deleted", [](const TempTree& t) { std::filesystem::remove(t.path("sub/b.txt")); }},
        {"modified and added",
         [](const TempTree& t) {
             t.write("a.txt", "ALPHA");
             t.write("z.txt", "new");
         }},
        {"all gone", [](const TempTree& t) { std::filesystem::remove_all(t.path("sub")); }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        TempTree tree;
        tree.write("a.txt", "alpha");
        tree.write("sub/b.txt", "beta");
        tree.write("sub/c.txt", "gamma");
        tree.write("sub/deeper/d.txt", "delta");
        std::vector<FileEntry> manifest = *walk_files(ScanConfig::standard({}), tree.root());
        const std::vector<FileEntry> before = manifest;
        change(tree);

        auto outcome = rescan_protected_path(ScanConfig::standard({}), protected_path(tree.root()), manifest);
        ASSERT_TRUE(outcome.has_value());
        const std::vector<FileEntry> walked = outcome->entries;
        outcome->taken.give_back(outcome->entries, manifest);
        EXPECT_EQ(manifest, before);

        // Rescanning the restored manifest finds the same change again.
        auto again = rescan_protected_path(ScanConfig::standard({}), protected_path(tree.root()), manifest);
        ASSERT_TRUE(again.has_value());
        again->result.scan_duration_ms = outcome->result.scan_duration_ms;
        EXPECT_EQ(again->result, outcome->result);
        EXPECT_EQ(again->entries, walked);
    }
}

TEST(ManifestTakeover, AScanWithoutTakeOverGivesNothingBack) {
    TempTree tree;
    tree.write("a.txt", "alpha");
    std::vector<FileEntry> manifest = *walk_files(ScanConfig::standard({}), tree.root());
    const std::vector<FileEntry> before = manifest;
    tree.write("a.txt", "ALPHA");
    auto outcome = scan_protected_path(ScanConfig::standard({}), protected_path(tree.root()), &manifest);
    ASSERT_TRUE(outcome.has_value());
    outcome->taken.give_back(outcome->entries, manifest);
    EXPECT_EQ(manifest, before);
}

}  // namespace
}  // namespace oh
