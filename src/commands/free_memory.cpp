#include "commands/free_memory.h"

#include <cstddef>  // brings in the C library's own macros, __GLIBC__ among them

#include <atomic>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace oh {

void give_back_free_memory() {
#if defined(__GLIBC__)
    // Only worth the walk over the heap when there is much to give back. A
    // trim hands the pages back but leaves them counted as free, so the gate
    // is what has been freed since the last trim, not what is free: after one
    // large command, every cheap one would otherwise trim again.
    constexpr size_t kWorthTrimming = 8u << 20;
    static std::atomic<size_t> free_after_last_trim{0};
    const size_t free_now = mallinfo2().fordblks;
    size_t baseline = free_after_last_trim.load();
    if (free_now < baseline) {
        // Freed memory taken up again: what is freed from here on counts.
        free_after_last_trim.compare_exchange_strong(baseline, free_now);
        return;
    }
    if (free_now - baseline < kWorthTrimming) return;
    if (!free_after_last_trim.compare_exchange_strong(baseline, free_now)) return;  // another worker trims
    malloc_trim(0);
    free_after_last_trim.store(mallinfo2().fordblks);
#endif
}

}  // namespace oh
