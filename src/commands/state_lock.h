// The reader-writer lock around the application state. Waiting calls are served
// in the order they arrived: readers in a row share the lock, a writer waits for
// the readers ahead of it, and readers that arrive behind a waiting writer wait
// for it, so a stream of readers cannot starve a scan or a settings change and a
// reader sent before a writer never sees that writer's change. No timeout, not
// recursive. The guards release on destruction and can release early, so a
// command can let go before it writes its reply text.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>

namespace oh {

class StateLock {
public:
    void lock_shared();
    void unlock_shared();
    void lock();
    void unlock();

    // For tests and diagnostics: how many wait (for exclusive access) now.
    std::size_t waiting() const;
    std::size_t waiting_writers() const;
    std::size_t active_readers() const;

private:
    struct Waiter {
        bool exclusive;
        bool granted = false;
    };

    void acquire(bool exclusive);
    // Lets in, in arrival order, every waiter at the front that may enter now.
    void admit_waiters();

    mutable std::mutex mutex_;
    std::condition_variable admitted_;
    std::deque<Waiter*> queue_;  // each lives on its waiting thread's stack
    std::size_t active_readers_ = 0;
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
