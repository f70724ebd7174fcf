// The few changes of a scan that an alert names. A folder that changes a lot
// (a build, a sync, an attacker's junk) can bury the one file that matters
// under thousands of changes of another kind, and a list cut in walk order, or
// one kind before the next, would keep only those. So each kind of change that
// is present (deleted, modified, new) gets a fair share of the `limit` names
// before any kind takes more: the names are handed out one per kind in turn,
// deleted first, and a kind with fewer changes than its share leaves the rest
// to the others. Each kind names its first changes in byte order of path, and
// the list gives the deleted ones, then the modified, then the new. It costs
// O(log limit) per change and holds at most `limit` changes of each kind,
// whatever the folder's size.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "core/integrity/file_change.h"

namespace oh {

class ChangeSelection {
public:
    explicit ChangeSelection(size_t limit) : limit_(limit) {}

    // Keeps `change` when it is among the first `limit` of its kind seen so far.
    void offer(const FileChange& change);

    // The named changes in order; the selection is used up.
    std::vector<FileChange> take();

private:
    size_t limit_;
    // Per kind, in list order: a max-heap by path, the last in order at the front.
    std::array<std::vector<FileChange>, 3> kinds_;
};

}  // namespace oh
