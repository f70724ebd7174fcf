// The changes a scan's reply lists, at most `limit` of them, in the order the
// scan finds them: the walk's order, the deleted files last. A list that has to
// be cut keeps every modified and deleted file before any new one, then as
// many new files as there is room for, the first ones in that order. The page
// names the files that compromised a folder from this list, so no flood of new
// files can crowd them out. Holds at most twice `limit` slots.
#pragma once

#include <cstddef>
#include <vector>

#include "core/integrity/file_change.h"

namespace oh {

class ListedChanges {
public:
    explicit ListedChanges(size_t limit) : limit_(limit) {}

    void add(FileChange change);

    // Whether a change was left out.
    bool truncated() const { return truncated_; }

    // The listed changes in the order they came; the list is used up.
    std::vector<FileChange> take();

private:
    size_t limit_;
    std::vector<FileChange> changes_;
    std::vector<size_t> new_places_;      // of the new files listed, in order
    std::vector<size_t> dropped_places_;  // of new files given up for a weightier change
    bool truncated_ = false;
};

}  // namespace oh
