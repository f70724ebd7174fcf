/*
 * Checks that manifest_figures counts each distinct directory above the files, the root excluded,
 * and sums the file sizes.
 */
#include "core/integrity/manifest_figures.h"

#include <gtest/gtest.h>

namespace oh {
namespace {

std::vector<FileEntry> manifest_of(const std::vector<std::pair<std::string, uint64_t>>& files) {
    std::vector<FileEntry> manifest;
    for (const auto& [relative, size] : files)
        manifest.push_back(FileEntry{"", relative, "", size, {}, FileStatus::Unknown});
    return manifest;
}

TEST(ManifestFigures, CountsEachDirectoryHoldingFilesOnce) {
    struct Case {
        std::vector<std::pair<std::string, uint64_t>> files;
        ManifestFigures expected;
    };
    // For a/x, a/b/c/y, a/b/z and d/e/w the directories are a, a/b, a/b/c, d and d/e: five, with d
    // counted though it holds files only below; sizes sum to 10.
    const Case cases[] = {
        {{}, {0, 0}},
        {{{"a.txt", 5}, {"b.txt", 7}}, {0, 12}},
        // A parent seen before its child, and the other way round.
        {{{"a/x", 1}, {"a/b/c/y", 2}, {"a/b/z", 3}, {"d/e/w", 4}}, {5, 10}},
        {{{"a/b/c/y", 1}, {"a/x", 1}}, {3, 2}},
        {{{"big", 18446744073709551615u}}, {0, 18446744073709551615u}},
    };
    for (const Case& c : cases) {
        ManifestFigures figures = manifest_figures(manifest_of(c.files));
        EXPECT_EQ(figures.directory_count, c.expected.directory_count) << c.files.size();
        EXPECT_EQ(figures.total_size, c.expected.total_size) << c.files.size();
    }
}

}  // namespace
}  // namespace oh
