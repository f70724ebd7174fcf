/*
 * Ignores SIGXFSZ process-wide, so an oversized write fails with EFBIG instead.
 */
#include "core/io/file_size_signal.h"

#include <csignal>

namespace oh {

void ignore_file_size_signal() {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    sigaction(SIGXFSZ, &action, nullptr);
}

}  // namespace oh
