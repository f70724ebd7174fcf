// The soft open-file limit (RLIMIT_NOFILE) set for a test's scope and put back
// afterwards: either to a number, or so that exactly a given number of
// descriptors can still be opened (the rest of the limit taken, as the rest of
// a program would take it).
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace oh::testing {

// The lowest descriptor number free now: the next open gets it.
inline int lowest_free_descriptor() {
    const int probe = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (probe >= 0) ::close(probe);
    return probe;
}

class SoftDescriptorLimit {
public:
    static SoftDescriptorLimit at(rlim_t limit) { return SoftDescriptorLimit(limit); }
    static SoftDescriptorLimit leaving(int free) {
        return SoftDescriptorLimit(static_cast<rlim_t>(lowest_free_descriptor() + free));
    }
    SoftDescriptorLimit(const SoftDescriptorLimit&) = delete;
    SoftDescriptorLimit& operator=(const SoftDescriptorLimit&) = delete;
    ~SoftDescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }

    // Whether the limit was set (it cannot pass the hard limit).
    bool ok() const { return ok_; }

private:
    explicit SoftDescriptorLimit(rlim_t limit) {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit limited = saved_;
        limited.rlim_cur = limit;
        ok_ = limit <= saved_.rlim_max && ::setrlimit(RLIMIT_NOFILE, &limited) == 0;
    }

    rlimit saved_{};
    bool ok_ = false;
};

}  // namespace oh::testing
