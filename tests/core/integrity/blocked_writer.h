// A writer blocked in open(2) on a FIFO until a reader opens the other end: it
// tells whether anything opened the FIFO meanwhile, as a scan must never do.
// Opening it releases the writer, which, writing next to no reader, would die
// of SIGPIPE.
#pragma once

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace oh::testing {

class BlockedWriter {
public:
    explicit BlockedWriter(std::string fifo) : fifo_(std::move(fifo)) {
        // Held to release the writer in the end, wherever the FIFO's name went.
        pinned_ = open(fifo_.c_str(), O_PATH | O_CLOEXEC);
        thread_ = std::thread([this] {
            thread_id_ = static_cast<pid_t>(syscall(SYS_gettid));
            const int fd = open(fifo_.c_str(), O_WRONLY | O_CLOEXEC);
            released_ = true;
            if (fd >= 0) close(fd);  // writes nothing: a write with no reader would raise SIGPIPE
        });
    }
    BlockedWriter(const BlockedWriter&) = delete;
    BlockedWriter& operator=(const BlockedWriter&) = delete;
    ~BlockedWriter() {
        const std::string pinned = "/proc/self/fd/" + std::to_string(pinned_);
        const int reader = open(pinned.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        thread_.join();
        if (reader >= 0) close(reader);
        close(pinned_);
    }

    // Waits (bounded) until the writer sits in its open.
    bool wait_until_blocked() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            if (const pid_t id = thread_id_.load(); id != 0) {
                std::ifstream syscall_file("/proc/self/task/" + std::to_string(id) + "/syscall");
                long number = -1;
                if (syscall_file >> number && number == SYS_openat) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    // Whether something let the writer through; one that was let through
    // wakes at once, so a short wait tells.
    bool released() {
        for (int i = 0; i < 20 && !released_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return released_;
    }

private:
    std::string fifo_;
    int pinned_ = -1;
    std::atomic<pid_t> thread_id_ = 0;
    std::atomic<bool> released_ = false;
    std::thread thread_;
};

}  // namespace oh::testing
