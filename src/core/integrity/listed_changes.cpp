/*
 * Keeps changes in arrival order up to the limit. Once the list is full, a change other than a new
 * file displaces the latest new file still listed: that file's slot is blanked here, and take()
 * compacts the blanks away.
 */
#include "core/integrity/listed_changes.h"

#include <algorithm>

namespace oh {

void ListedChanges::add(FileChange change) {
    const bool is_new = change.change == FileStatus::New;
    // Blanked slots do not count. With limit 2, adding new A, new B, then modified C leaves [A,
    // blank, C], which still counts as two.
    if (changes_.size() - dropped_places_.size() < limit_) {
        if (is_new) new_places_.push_back(changes_.size());
        changes_.push_back(std::move(change));
        return;
    }
    truncated_ = true;
    if (is_new || new_places_.empty()) return;
    // The latest new file listed makes room, so the new files kept are the first.
    const size_t place = new_places_.back();
    new_places_.pop_back();
    // The slot is blanked rather than erased, so the places recorded in new_places_ stay valid
    // until take().
    changes_[place] = FileChange{};
    dropped_places_.push_back(place);
    changes_.push_back(std::move(change));
}

std::vector<FileChange> ListedChanges::take() {
    if (!dropped_places_.empty()) {
        std::sort(dropped_places_.begin(), dropped_places_.end());
        size_t kept = 0;
        auto dropped = dropped_places_.begin();
        for (size_t place = 0; place < changes_.size(); ++place) {
            if (dropped != dropped_places_.end() && *dropped == place) {
                ++dropped;
                continue;
            }
            if (kept != place) changes_[kept] = std::move(changes_[place]);
            ++kept;
        }
        changes_.resize(kept);
    }
    new_places_ = {};
    dropped_places_ = {};
    return std::move(changes_);
}

}  // namespace oh
