// A rescan takes entries over from the manifest it ran against; a caller that
// cannot record the outcome gives them back, and the manifest is again exactly
// the list it was, whatever the scan found.
#include <gtest/gtest.h>

#include "core/integrity/rescan_changes.h"
#include "core/integrity/scan.h"
#include "core/integrity/temp_tree.h"
#include "core/integrity/walk.h"

namespace oh {
namespace {

using oh::testing::rescan_changes;
using oh::testing::TempTree;
using oh::testing::write_rescan_tree;

ProtectedPath protected_path(const std::string& path) {
    ProtectedPath directory;
    directory.id = "id";
    directory.path = path;
    return directory;
}

TEST(ManifestTakeover, GivingBackRestoresTheManifestExactly) {
    for (const auto& [name, change] : rescan_changes()) {
        SCOPED_TRACE(name);
        TempTree tree;
        write_rescan_tree(tree);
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
