#include "commands/free_memory.h"

#include <cstddef>  // brings in the C library's own macros, __GLIBC__ among them

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace oh {

void give_back_free_memory() {
#if defined(__GLIBC__)
    // Only worth the walk over the heap when there is much to give back.
    constexpr size_t kWorthTrimming = 8u << 20;
    if (mallinfo2().fordblks >= kWorthTrimming) malloc_trim(0);
#endif
}

}  // namespace oh
