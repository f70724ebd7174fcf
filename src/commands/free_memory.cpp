#include "commands/free_memory.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>  // brings in the C library's own macros, __GLIBC__ among them

#include <atomic>
#include <charconv>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace oh {

namespace {

// The process's resident bytes, from /proc/self/statm; 0 when unknown.
size_t resident_bytes() {
    const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char text[128];
    const ssize_t got = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (got <= 0) return 0;
    // "size resident shared ..." in pages
    const char* at = text;
    const char* end = text + got;
    while (at < end && *at != ' ') ++at;
    size_t pages = 0;
    if (at == end || std::from_chars(at + 1, end, pages).ec != std::errc()) return 0;
    return pages * static_cast<size_t>(::sysconf(_SC_PAGESIZE));
}

}  // namespace

void give_back_free_memory() {
#if defined(__GLIBC__)
    // Only worth the walk over the heap when the process has grown by much
    // since the last trim. What the allocator counts as free is no gate: a
    // trim hands pages back but leaves them counted free, and reusing them
    // makes them resident again without changing that count. So the gate is
    // what is resident: a cheap command never trims, one that loaded
    // something large and let it go does.
    constexpr size_t kWorthTrimming = 8u << 20;
    static std::atomic<size_t> resident_after_last_trim{0};
    const size_t resident = resident_bytes();
    if (resident == 0) return;
    size_t baseline = resident_after_last_trim.load();
    if (resident < baseline) {
        // Smaller than after the last trim: growth counts from here.
        resident_after_last_trim.compare_exchange_strong(baseline, resident);
        return;
    }
    if (resident - baseline < kWorthTrimming) return;
    if (!resident_after_last_trim.compare_exchange_strong(baseline, resident)) return;  // another worker trims
    malloc_trim(0);
    resident_after_last_trim.store(resident_bytes());
#endif
}

}  // namespace oh
