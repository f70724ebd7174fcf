// Manifests written before entries carried their name bytes hold a name that
// is not UTF-8 only as its lossy text. Such an entry still stands for its file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "core/integrity/entry_name.h"
#include "core/integrity/scan.h"
#include "core/integrity/temp_tree.h"
#include "core/integrity/walk.h"

namespace oh {
namespace {

using oh::testing::TempTree;

struct Counts {
    uint64_t verified, modified, added, deleted;
    IntegrityStatus status;
};

struct OldNameCase {
    std::string name;
    std::vector<std::pair<std::string, std::string>> files;  // relative name bytes, content
    std::vector<std::string> kept;  // names whose entries the old manifest holds; all when empty
    std::function<void(const TempTree&)> change;
    Counts expected;
};

TEST(OldManifestNames, ALossyEntryStandsForItsFileWhenNoNameHasItsBytes) {
    const std::vector<OldNameCase> cases = {
        {"unchanged",
         {{"caf\xe9.txt", "x"}, {"b.txt", "b"}},
         {},
         [](const TempTree&) {},
         {2, 0, 0, 0, IntegrityStatus::Verified}},
        {"modified",
         {{"caf\xe9.txt", "x"}, {"b.txt", "b"}},
         {},
         [](const TempTree& t) { t.write("caf\xe9.txt", "y"); },
         {1, 1, 0, 0, IntegrityStatus::Compromised}},
        {"in a folder that is not UTF-8",
         {{"d\xff/caf\xe9.txt", "x"}},
         {},
         [](const TempTree&) {},
         {1, 0, 0, 0, IntegrityStatus::Verified}},
        {"gone",
         {{"caf\xe9.txt", "x"}, {"b.txt", "b"}},
         {},
         [](const TempTree& t) { std::filesystem::remove(t.path("caf\xe9.txt")); },
         {1, 0, 0, 1, IntegrityStatus::Compromised}},
        // One old entry stands for one file; the other name with its text is new.
        {"two names share the text",
         {{"a\xff.txt", "x"}, {"a\xfe.txt", "x"}},
         {"a\xff.txt"},
         [](const TempTree&) {},
         {1, 0, 1, 0, IntegrityStatus::Verified}},
        // Two old entries with one text are told apart by their hashes only:
        // a change to one file is not taken for an unchanged file beside a new one.
        {"two old entries share the text, one file changed",
         {{"a\xff.txt", "one"}, {"a\xfe.txt", "two"}},
         {},
         [](const TempTree& t) { t.write("a\xff.txt", "ONE"); },
         {1, 1, 0, 0, IntegrityStatus::Compromised}},
        {"two old entries share the text, both unchanged",
         {{"a\xff.txt", "one"}, {"a\xfe.txt", "two"}},
         {},
         [](const TempTree&) {},
         {2, 0, 0, 0, IntegrityStatus::Verified}},
        {"two old entries share the text, one file gone",
         {{"a\xff.txt", "one"}, {"a\xfe.txt", "two"}},
         {},
         [](const TempTree& t) { std::filesystem::remove(t.path("a\xfe.txt")); },
         {1, 0, 0, 1, IntegrityStatus::Compromised}},
        // A real U+FFFD in a name is its own bytes: that file keeps the entry.
        {"a real replacement character",
         {{"a\xEF\xBF\xBD.txt", "real"}, {"a\xff.txt", "lossy"}},
         {"a\xEF\xBF\xBD.txt"},
         [](const TempTree&) {},
         {1, 0, 1, 0, IntegrityStatus::Verified}},
    };
    for (const OldNameCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempTree tree;
        for (const auto& [name, content] : c.files) tree.write(name, content);
        std::vector<FileEntry> walked = *walk_files(ScanConfig::standard({}), tree.root());
        std::vector<FileEntry> old_manifest;
        // The old manifest: the kept entries as an older release wrote them.
        for (const auto& [name, content] : c.files) {
            if (!c.kept.empty() && std::find(c.kept.begin(), c.kept.end(), name) == c.kept.end()) continue;
            auto found = std::find_if(walked.begin(), walked.end(), [&](const FileEntry& entry) {
                return entry_relative_bytes(entry) == name;
            });
            ASSERT_NE(found, walked.end()) << name;
            FileEntry old = *found;
            old.raw_path.reset();
            old_manifest.push_back(old);
        }
        c.change(tree);

        ProtectedPath directory;
        directory.id = "id";
        directory.path = tree.root();
        auto outcome = scan_protected_path(ScanConfig::standard({}), directory, &old_manifest);
        ASSERT_TRUE(outcome.has_value());
        const ScanResult& result = outcome->result;
        EXPECT_EQ(result.verified_files, c.expected.verified);
        EXPECT_EQ(result.modified_files, c.expected.modified);
        EXPECT_EQ(result.new_files, c.expected.added);
        EXPECT_EQ(result.deleted_files, c.expected.deleted);
        EXPECT_EQ(result.status, c.expected.status);
    }
}

}  // namespace
}  // namespace oh
