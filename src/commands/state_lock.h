// The reader-writer lock around the application state. It prefers writers: once
// a command waits for exclusive access, commands asking for shared access after it
// queue behind it, so a stream of readers cannot starve a scan or a settings
// change. No timeout, not recursive. The guards release on destruction and can
// release early, so a command can let go before it writes its reply text.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace oh {

class StateLock {
public:
    void lock_shared();
    void unlock_shared();
    void lock();
    void unlock();

    // For tests and diagnostics: how many wait for exclusive access now.
    std::size_t waiting_writers() const;
    std::size_t active_readers() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable readers_cv_;
    std::condition_variable writers_cv_;
    std::size_t active_readers_ = 0;
    std::size_t waiting_writers_ = 0;
    bool writer_active_ = false;
};

class SharedGuard {
public:
    explicit SharedGuard(StateLock& lock) : lock_(&lock) { lock_->lock_shared(); }
    ~SharedGuard() { release(); }
    SharedGuard(const SharedGuard&) = delete;
    SharedGuard& operator=(const SharedGuard&) = delete;

    void release() {
        if (lock_) lock_->unlock_shared();
        lock_ = nullptr;
    }

private:
    StateLock* lock_;
};

class ExclusiveGuard {
public:
    explicit ExclusiveGuard(StateLock& lock) : lock_(&lock) { lock_->lock(); }
    ~ExclusiveGuard() { release(); }
    ExclusiveGuard(const ExclusiveGuard&) = delete;
    ExclusiveGuard& operator=(const ExclusiveGuard&) = delete;

    void release() {
        if (lock_) lock_->unlock();
        lock_ = nullptr;
    }

private:
    StateLock* lock_;
};

}  // namespace oh
