// The reader-writer lock around the application state. Waiting calls are served
// in the order they arrived: readers in a row share the lock, a writer waits for
// the readers ahead of it, and readers that arrive behind a waiting writer wait
// for it, so a stream of readers cannot starve a scan or a settings change and a
// reader sent before a writer never sees that writer's change. No timeout, not
// recursive. The guards release on destruction and can release early, so a
// command can let go before it writes its reply text.
//
// "Arrived" is when the request came in, not when its worker thread got as far
// as the lock: the dispatcher reserves the request's place in the queue as it
// takes the request, and the command's own lock call, on whichever worker runs
// it, takes that place. Two requests on consecutive lines are therefore served
// in their order even when the later one's worker reaches the lock first.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>

namespace oh {

class StateLock {
    struct Waiter;

public:
    enum class Mode { Shared, Exclusive };

    // A place in the queue, taken when a request arrives. While a Use of it
    // lives on a thread, that thread's next lock call in the reserved mode
    // takes the place (a call in the other mode gives the place up and queues
    // anew). A place no lock call took is given up by cancel() or at the end,
    // so a command that answers without the lock holds up nobody after it.
    class Reservation {
    public:
        Reservation() = default;  // holds no place
        Reservation(Reservation&& other) noexcept;
        Reservation& operator=(Reservation&& other) noexcept;
        ~Reservation() { cancel(); }

        class Use {
        public:
            ~Use();
            Use(const Use&) = delete;
            Use& operator=(const Use&) = delete;

        private:
            friend class Reservation;
            explicit Use(Reservation* reservation);
            Reservation* previous_;
        };
        // The reservation must stay where it is while the Use lives.
        [[nodiscard]] Use use_on_this_thread() { return Use(this); }

        void cancel();

    private:
        friend class StateLock;
        StateLock* lock_ = nullptr;
        std::unique_ptr<Waiter> waiter_;
    };

    // Call in the order the requests arrived.
    Reservation reserve(Mode mode);

    void lock_shared();
    void unlock_shared();
    void lock();
    void unlock();

    // For tests and diagnostics: how many wait (for exclusive access) now.
    std::size_t waiting() const;
    std::size_t waiting_writers() const;
    std::size_t active_readers() const;
    // Reserved places given up because the lock call came in the other mode.
    std::size_t places_lost_to_another_mode() const;

private:
    struct Waiter {
        bool exclusive;
        bool granted = false;
        bool claimed = false;  // a reserved place that its lock call took
    };

    void acquire(bool exclusive);
    // Under mutex_: a reserved place that no lock call took leaves the queue,
    // or gives back what it was granted.
    void give_up(Waiter& waiter);
    // Lets in, in arrival order, every waiter at the front that may enter now.
    void admit_waiters();

    mutable std::mutex mutex_;
    std::condition_variable admitted_;
    std::deque<Waiter*> queue_;  // on its waiting thread's stack, or owned by a Reservation
    std::size_t active_readers_ = 0;
    bool writer_active_ = false;
    std::size_t places_lost_to_another_mode_ = 0;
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
