// How many descriptors one walk may hold at a time, sized once per walk from
// the open-file limit in force (open_file_limit.h).
//
// A walk holds three kinds: the directories of its current branch, the
// directories of files handed to the hashing threads and not yet taken back
// (each entry keeps its directory open, to be opened by name there), and the
// file each hashing thread is reading, two descriptors while it is pinned and
// opened again. Under a generous limit the budget is the fixed caps below,
// which keep a walk's footprint small whatever the limit; under a tight one
// every part shrinks so that the walk fits the limit and leaves the rest of
// the program its share. A walk that runs short all the same fails (walk.h):
// it never goes on without the part it could not open.
#pragma once

#include <cstddef>

namespace oh {

// Open directory handles in the process, and the deepest directories of the
// branch kept open, under any limit.
inline constexpr size_t kMaxOpenHandles = 256;
inline constexpr size_t kMaxOpenDepth = 64;

struct HandleBudget {
    size_t directories = kMaxOpenHandles;  // DirectoryHandle objects alive at once
    size_t open_depth = kMaxOpenDepth;     // below that, directories of the branch are closed and reopened
    unsigned hash_threads = 1;             // 1 hashes on the walking thread itself

    // The budget under a soft limit of `limit` descriptors for a walk that
    // would hash on `wanted_threads` threads (at least 1).
    static HandleBudget for_limit(size_t limit, unsigned wanted_threads);
    // The same under the limit in force now.
    static HandleBudget current(unsigned wanted_threads);

    friend bool operator==(const HandleBudget&, const HandleBudget&) = default;
};

}  // namespace oh
