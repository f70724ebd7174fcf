#include "core/integrity/handle_budget.h"

#include <algorithm>

#include "core/io/open_file_limit.h"

namespace oh {
namespace {

// What the rest of the program may have open while a walk runs: the standard
// streams and the data folder's lock; a chain or state write (a temporary file
// and its folder); a login (a socket, the CA bundle, the resolver's pipe); and,
// in the window, the web view's display connection, its pipes and sockets to
// the page's processes and the shared memory they pass, which comes and goes
// by the dozen. 128 holds all of it with room to spare. Under a limit of 256
// or less the reserve is half the limit: the window never starts that low
// once the soft limit is raised (hard limits are in the thousands), while a
// headless host has a handful open.
constexpr size_t kReserveCap = 128;

// Reopening a parent directory holds up to two more at a moment (its "..", or
// two names on the way from the root).
constexpr size_t kWalkOverhead = 2;

// Each hashing thread holds its file twice while opening it: pinned (O_PATH)
// and opened for reading.
constexpr size_t kPerHashThread = 2;

}  // namespace

HandleBudget HandleBudget::for_limit(size_t limit, unsigned wanted_threads) {
    const size_t reserve = std::min(limit / 2, kReserveCap);
    const size_t walk = limit - reserve;
    HandleBudget budget;
    // Files being hashed take at most a quarter of the walk's share: directories
    // are what a deep or wide tree needs.
    const size_t threads = std::clamp<size_t>(walk / (4 * kPerHashThread), 1, std::max(1u, wanted_threads));
    budget.hash_threads = static_cast<unsigned>(threads);
    const size_t left =
        walk > threads * kPerHashThread + kWalkOverhead ? walk - threads * kPerHashThread - kWalkOverhead : 0;
    // Two at least: the branch's one and one more entered below it.
    budget.directories = std::clamp<size_t>(left, 2, kMaxOpenHandles);
    // Half for the branch, half for the directories of files in flight, so
    // that the branch alone never fills the budget.
    budget.open_depth = std::clamp<size_t>(budget.directories / 2, 1, kMaxOpenDepth);
    return budget;
}

HandleBudget HandleBudget::current(unsigned wanted_threads) {
    return for_limit(open_file_limit(), wanted_threads);
}

}  // namespace oh
