#include "core/integrity/change_selection.h"

#include <algorithm>
#include <string_view>
#include <tuple>

namespace oh {
namespace {

int group_of(FileStatus change) {
    switch (change) {
        case FileStatus::Deleted:
            return 0;
        case FileStatus::Modified:
            return 1;
        default:
            return 2;
    }
}

// std::string_view compares by char_traits<char>, which orders as unsigned bytes.
bool comes_before(const FileChange& a, const FileChange& b) {
    return std::tuple(group_of(a.change), std::string_view(a.path)) <
           std::tuple(group_of(b.change), std::string_view(b.path));
}

}  // namespace

void ChangeSelection::offer(const FileChange& change) {
    if (limit_ == 0) return;
    if (heap_.size() < limit_) {
        heap_.push_back(change);
        std::push_heap(heap_.begin(), heap_.end(), comes_before);
        return;
    }
    if (!comes_before(change, heap_.front())) return;
    std::pop_heap(heap_.begin(), heap_.end(), comes_before);
    heap_.back() = change;
    std::push_heap(heap_.begin(), heap_.end(), comes_before);
}

std::vector<FileChange> ChangeSelection::take() {
    std::sort_heap(heap_.begin(), heap_.end(), comes_before);
    return std::move(heap_);
}

}  // namespace oh
