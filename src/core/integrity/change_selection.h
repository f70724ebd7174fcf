// The few changes of a scan that an alert names. A folder that changes a lot
// (a build, a sync, an attacker's junk) can bury the one file that matters
// under thousands of new ones, and a list cut in walk order would keep only
// those. So the selection keeps the first `limit` changes in the order of what
// they say about the folder: deleted files first, then modified, then new,
// each group in byte order of path. It costs O(log limit) per change and holds
// at most `limit` of them, whatever the folder's size.
#pragma once

#include <cstddef>
#include <vector>

#include "core/integrity/file_change.h"

namespace oh {

class ChangeSelection {
public:
    explicit ChangeSelection(size_t limit) : limit_(limit) {}

    // Keeps `change` when it is among the first `limit` seen so far.
    void offer(const FileChange& change);

    // The kept changes in order; the selection is used up.
    std::vector<FileChange> take();

private:
    size_t limit_;
    std::vector<FileChange> heap_;  // a max-heap: the last in order is at the front
};

}  // namespace oh
