// The two lists a scan cuts: the alert's few names give each kind of change a
// fair share, and the reply's long list keeps what compromised the folder
// before any new file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/integrity/change_selection.h"
#include "core/integrity/listed_changes.h"

namespace oh {
namespace {

FileChange change(FileStatus kind, std::string path) {
    return FileChange{std::move(path), kind, std::nullopt, std::nullopt};
}

// "d:", "m:" or "n:" and the path, for lists that read at a glance.
std::vector<std::string> described(const std::vector<FileChange>& changes) {
    std::vector<std::string> texts;
    for (const FileChange& c : changes)
        texts.push_back(std::string(c.change == FileStatus::Deleted    ? "d:"
                                    : c.change == FileStatus::Modified ? "m:"
                                                                       : "n:") +
                        c.path);
    return texts;
}

// `count` changes of one kind named prefix0..prefix<count-1>, zero-padded so
// that byte order is number order.
std::vector<FileChange> many(FileStatus kind, const std::string& prefix, int count) {
    std::vector<FileChange> changes;
    for (int i = 0; i < count; ++i) {
        std::string number = std::to_string(i);
        changes.push_back(change(kind, prefix + std::string(4 - number.size(), '0') + number));
    }
    return changes;
}

struct ShareCase {
    std::string name;
    int deleted, modified, added;
    size_t limit;
    size_t want_deleted, want_modified, want_added;
};

class AlertShares : public ::testing::TestWithParam<ShareCase> {};

// Offered in an order that favours none: new first, then modified, then
// deleted, each kind backwards.
TEST_P(AlertShares, EachKindPresentGetsAFairShare) {
    const ShareCase& c = GetParam();
    std::vector<FileChange> offered;
    for (auto kind : {std::pair{FileStatus::New, c.added},
                      {FileStatus::Modified, c.modified},
                      {FileStatus::Deleted, c.deleted}}) {
        std::vector<FileChange> group = many(kind.first, "f", kind.second);
        offered.insert(offered.end(), group.rbegin(), group.rend());
    }
    ChangeSelection selection(c.limit);
    for (const FileChange& offer : offered) selection.offer(offer);
    const std::vector<FileChange> named = selection.take();

    std::vector<FileChange> expected;
    for (auto kind : {std::pair{FileStatus::Deleted, c.want_deleted},
                      {FileStatus::Modified, c.want_modified},
                      {FileStatus::New, c.want_added}}) {
        std::vector<FileChange> group = many(kind.first, "f", static_cast<int>(kind.second));
        expected.insert(expected.end(), group.begin(), group.end());
    }
    EXPECT_EQ(described(named), described(expected));
}

INSTANTIATE_TEST_SUITE_P(
    Floods, AlertShares,
    ::testing::Values(
        // A junk flood of one kind leaves the others their names.
        ShareCase{"junk_deleted_beside_one_modified", 150, 1, 0, 100, 99, 1, 0},
        ShareCase{"junk_modified_beside_one_deleted", 1, 150, 0, 100, 1, 99, 0},
        ShareCase{"junk_new_beside_one_of_each", 1, 1, 1500, 100, 1, 1, 98},
        ShareCase{"three_floods_share_evenly_deleted_first", 500, 500, 500, 100, 34, 33, 33},
        ShareCase{"two_floods_halve_the_list", 0, 300, 300, 100, 0, 50, 50},
        // A kind that needs fewer than its share leaves the rest to the others.
        ShareCase{"small_kind_leaves_the_rest", 10, 200, 200, 100, 10, 45, 45},
        ShareCase{"all_fit", 3, 4, 5, 100, 3, 4, 5},
        ShareCase{"one_kind_alone_takes_all", 0, 0, 250, 100, 0, 0, 100},
        ShareCase{"no_room", 5, 5, 5, 0, 0, 0, 0}, ShareCase{"odd_limit", 10, 10, 10, 4, 2, 1, 1}),
    [](const auto& info) { return info.param.name; });

TEST(AlertShares, EachKindNamesItsFirstPathsInByteOrder) {
    ChangeSelection selection(4);
    for (const char* path : {"b", "\xC3\xA9", "a", "Z", "c"})
        selection.offer(change(FileStatus::Deleted, path));
    for (const char* path : {"y", "x", "z"}) selection.offer(change(FileStatus::New, path));
    EXPECT_EQ(described(selection.take()), (std::vector<std::string>{"d:Z", "d:a", "n:x", "n:y"}));
}

struct ListCase {
    std::string name;
    std::vector<FileChange> found;  // in the order the scan finds them
    size_t limit;
    std::vector<std::string> listed;
    bool truncated;
};

class ReplyList : public ::testing::TestWithParam<ListCase> {};

TEST_P(ReplyList, TheCapKeepsModifiedAndDeletedFilesFirst) {
    const ListCase& c = GetParam();
    ListedChanges list(c.limit);
    for (const FileChange& found : c.found) list.add(found);
    EXPECT_EQ(list.truncated(), c.truncated);
    EXPECT_EQ(described(list.take()), c.listed);
}

const FileChange n1 = change(FileStatus::New, "n1"), n2 = change(FileStatus::New, "n2"),
                 n3 = change(FileStatus::New, "n3"), n4 = change(FileStatus::New, "n4"),
                 m1 = change(FileStatus::Modified, "m1"), m2 = change(FileStatus::Modified, "m2"),
                 d1 = change(FileStatus::Deleted, "d1"), d2 = change(FileStatus::Deleted, "d2");

INSTANTIATE_TEST_SUITE_P(
    Caps, ReplyList,
    ::testing::Values(
        ListCase{"under_the_cap_in_the_order_found",
                 {n1, m1, n2, d1},
                 10,
                 {"n:n1", "m:m1", "n:n2", "d:d1"},
                 false},
        ListCase{"exactly_at_the_cap", {n1, m1, n2, d1}, 4, {"n:n1", "m:m1", "n:n2", "d:d1"}, false},
        // The latest new files make room; the first new ones stay, in order.
        ListCase{
            "new_files_make_room", {n1, n2, n3, m1, n4, d1, d2}, 4, {"n:n1", "m:m1", "d:d1", "d:d2"}, true},
        ListCase{"all_new_dropped_for_weightier", {n1, n2, m1, m2, d1}, 2, {"m:m1", "m:m2"}, true},
        ListCase{"weighty_alone_over_the_cap", {m1, m2, d1, d2}, 3, {"m:m1", "m:m2", "d:d1"}, true},
        ListCase{"new_alone_over_the_cap", {n1, n2, n3}, 2, {"n:n1", "n:n2"}, true},
        ListCase{"no_room", {m1}, 0, {}, true}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace oh
