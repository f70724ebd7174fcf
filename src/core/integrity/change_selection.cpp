/*
 * Keeps, per kind, the first `limit` paths in byte order in a bounded max-heap, then take hands
 * out round-robin shares and returns each kind's share sorted.
 */
#include "core/integrity/change_selection.h"

#include <algorithm>
#include <string_view>

namespace oh {
namespace {

// The index into kinds_ and the list order: deleted 0, modified 1, every other status 2.
size_t kind_of(FileStatus change) {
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
    return std::string_view(a.path) < std::string_view(b.path);
}

}  // namespace

void ChangeSelection::offer(const FileChange& change) {
    if (limit_ == 0) return;
    std::vector<FileChange>& heap = kinds_[kind_of(change.change)];
    if (heap.size() < limit_) {
        heap.push_back(change);
        std::push_heap(heap.begin(), heap.end(), comes_before);
        return;
    }
    // A full heap keeps the change only when its path sorts before the largest kept one, which it
    // replaces.
    if (!comes_before(change, heap.front())) return;
    std::pop_heap(heap.begin(), heap.end(), comes_before);
    heap.back() = change;
    std::push_heap(heap.begin(), heap.end(), comes_before);
}

std::vector<FileChange> ChangeSelection::take() {
    // One name per kind in turn until the list is full or no kind has more.
    std::array<size_t, 3> shares{};
    // Example: limit 5 with 1 deleted, 10 modified and 10 new gives shares 1, 1, 1 then 1, 2, 2.
    for (size_t handed = 0; handed < limit_;) {
        bool any = false;
        for (size_t kind = 0; kind < kinds_.size() && handed < limit_; ++kind) {
            if (shares[kind] == kinds_[kind].size()) continue;
            ++shares[kind];
            ++handed;
            any = true;
        }
        if (!any) break;
    }
    std::vector<FileChange> named;
    named.reserve(shares[0] + shares[1] + shares[2]);
    for (size_t kind = 0; kind < kinds_.size(); ++kind) {
        std::vector<FileChange>& heap = kinds_[kind];
        // Sorting the heap yields ascending paths, so the first shares[kind] are the smallest.
        std::sort_heap(heap.begin(), heap.end(), comes_before);
        std::move(heap.begin(), heap.begin() + static_cast<std::ptrdiff_t>(shares[kind]),
                  std::back_inserter(named));
        heap = {};
    }
    return named;
}

}  // namespace oh
