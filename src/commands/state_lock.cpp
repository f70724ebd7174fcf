#include "commands/state_lock.h"

namespace oh {

void StateLock::lock_shared() {
    std::unique_lock held(mutex_);
    readers_cv_.wait(held, [&] { return !writer_active_ && waiting_writers_ == 0; });
    ++active_readers_;
}

void StateLock::unlock_shared() {
    std::lock_guard held(mutex_);
    if (--active_readers_ == 0 && waiting_writers_ > 0) writers_cv_.notify_one();
}

void StateLock::lock() {
    std::unique_lock held(mutex_);
    ++waiting_writers_;
    writers_cv_.wait(held, [&] { return !writer_active_ && active_readers_ == 0; });
    --waiting_writers_;
    writer_active_ = true;
}

void StateLock::unlock() {
    std::lock_guard held(mutex_);
    writer_active_ = false;
    // Writers queued first go first; readers only when none is left waiting.
    if (waiting_writers_ > 0)
        writers_cv_.notify_one();
    else
        readers_cv_.notify_all();
}

std::size_t StateLock::waiting_writers() const {
    std::lock_guard held(mutex_);
    return waiting_writers_;
}

std::size_t StateLock::active_readers() const {
    std::lock_guard held(mutex_);
    return active_readers_;
}

}  // namespace oh
