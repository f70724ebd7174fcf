/*
 * Tests entries_digest, which condenses a manifest into 64 hex characters. Each path, relative
 * path, raw path and hash counts toward it, as do the entries' order and number. An empty raw path
 * differs from none, and each text is framed by its length. Size, modification time and status are
 * left out, and even an empty list has a digest.
 */
#include "core/integrity/entries_digest.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/crypto/digest.h"

namespace oh {
namespace {

FileEntry entry(std::string relative, std::string content) {
    FileEntry made;
    made.relative_path = relative;
    made.path = "/docs/" + relative;
    made.hash = sha256_hex(content);
    made.size = content.size();
    return made;
}

const std::vector<FileEntry> kList = {entry("a", "1"), entry("b", "2"), entry("c", "3")};

TEST(EntriesDigest, EveryNameAndHashAndTheirOrderCount) {
    const std::string digest = entries_digest(kList);
    EXPECT_EQ(digest.size(), 64u);
    // The same list gives the same digest on a second call.
    EXPECT_EQ(digest, entries_digest(kList));
    struct Case {
        std::string name;
        std::function<void(std::vector<FileEntry>&)> change;
    };
    const std::vector<Case> changes = {
        {"paths exchanged", [](auto& l) { std::swap(l[0].path, l[1].path); }},
        {"relative paths exchanged", [](auto& l) { std::swap(l[0].relative_path, l[1].relative_path); }},
        {"a hash written in", [](auto& l) { l[2].hash = sha256_hex("other"); }},
        {"entries reordered", [](auto& l) { std::swap(l[0], l[1]); }},
        {"an entry taken out", [](auto& l) { l.pop_back(); }},
        {"the last entry doubled", [](auto& l) { l.push_back(l.back()); }},
        {"an empty raw path added", [](auto& l) { l[1].raw_path = ""; }},
        {"a raw path added", [](auto& l) { l[1].raw_path = "b"; }},
        // Framed by length: a character moved from one text to the next is seen.
        {"a character moved between texts", [](auto& l) {
             // Path "/docs/" with relative path "aa" joins to the same bytes as "/docs/a" with
             // "a", so only the framing tells them apart.
             l[0].path.pop_back();
             l[0].relative_path = "a" + l[0].relative_path;
         }},
        {"path and relative path run together", [](auto& l) {
             // Here the relative path becomes "/docs/aa" beside an empty path, again the same
             // bytes in a row.
             l[0].relative_path = l[0].path + l[0].relative_path;
             l[0].path.clear();
         }},
    };
    for (const Case& c : changes) {
        SCOPED_TRACE(c.name);
        std::vector<FileEntry> changed = kList;
        c.change(changed);
        EXPECT_NE(entries_digest(changed), digest);
    }
}

TEST(EntriesDigest, SizesAndTimesAreLeftOutAndAnEmptyListHasADigest) {
    std::vector<FileEntry> touched = kList;
    touched[0].size = 99;
    touched[0].modified = DateTime::from_civil(2030, 1, 1, 0, 0, 0);
    touched[0].status = FileStatus::Modified;
    EXPECT_EQ(entries_digest(touched), entries_digest(kList));
    EXPECT_EQ(entries_digest({}).size(), 64u);
    // One entry with empty texts still differs from no entry at all.
    EXPECT_NE(entries_digest({}), entries_digest({entry("", "")}));
}

}  // namespace
}  // namespace oh
