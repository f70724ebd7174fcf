/*
 * Raises the soft descriptor limit to the hard one and reads the limit in force. It also tells
 * descriptor exhaustion from other errors, whether given as an errno or as an AppError made from
 * one.
 */
#include "core/io/open_file_limit.h"

#include <sys/resource.h>

#include <cerrno>
#include <cstdint>
#include <fstream>

namespace oh {
namespace {

// The ceiling an unlimited hard limit stands for: setrlimit refuses anything
// above fs.nr_open, RLIM_INFINITY included.
rlim_t kernel_descriptor_ceiling() {
    std::ifstream nr_open("/proc/sys/fs/nr_open");
    unsigned long long ceiling = 0;
    // A missing or unreadable file, or a zero, falls back to the default below.
    if (nr_open >> ceiling && ceiling > 0) return static_cast<rlim_t>(ceiling);
    return 1048576;  // the kernel's default
}

}  // namespace

void raise_open_file_limit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    const rlim_t wanted = limit.rlim_max == RLIM_INFINITY ? kernel_descriptor_ceiling() : limit.rlim_max;
    // A soft limit that is unlimited or already high enough is left alone. A refused setrlimit
    // leaves the old limit in force.
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= wanted) return;
    limit.rlim_cur = wanted;
    (void)::setrlimit(RLIMIT_NOFILE, &limit);
}

size_t open_file_limit() {
    rlimit limit{};
    // An unlimited limit, or one that cannot be read, is reported as SIZE_MAX.
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
    return static_cast<size_t>(limit.rlim_cur);
}

bool is_out_of_descriptors(int error_number) {
    return error_number == EMFILE || error_number == ENFILE;
}

bool is_out_of_descriptors(const AppError& error) {
    // Compares against freshly built errors, so it matches only what AppError::from_errno makes
    // from these two codes.
    return error == AppError::from_errno(EMFILE) || error == AppError::from_errno(ENFILE);
}

}  // namespace oh
