#include "commands/state_lock.h"

#include <algorithm>

namespace oh {

void StateLock::admit_waiters() {
    bool admitted_any = false;
    while (!queue_.empty() && !writer_active_) {
        Waiter& front = *queue_.front();
        if (front.exclusive) {
            if (active_readers_ > 0) break;
            writer_active_ = true;
        } else {
            ++active_readers_;
        }
        front.granted = true;
        queue_.pop_front();
        admitted_any = true;
    }
    if (admitted_any) admitted_.notify_all();
}

void StateLock::acquire(bool exclusive) {
    std::unique_lock held(mutex_);
    Waiter self{exclusive};
    queue_.push_back(&self);
    admit_waiters();
    admitted_.wait(held, [&] { return self.granted; });
}

void StateLock::lock_shared() {
    acquire(false);
}

void StateLock::lock() {
    acquire(true);
}

void StateLock::unlock_shared() {
    std::lock_guard held(mutex_);
    --active_readers_;
    admit_waiters();
}

void StateLock::unlock() {
    std::lock_guard held(mutex_);
    writer_active_ = false;
    admit_waiters();
}

std::size_t StateLock::waiting() const {
    std::lock_guard held(mutex_);
    return queue_.size();
}

std::size_t StateLock::waiting_writers() const {
    std::lock_guard held(mutex_);
    return static_cast<std::size_t>(
        std::ranges::count_if(queue_, [](const Waiter* w) { return w->exclusive; }));
}

std::size_t StateLock::active_readers() const {
    std::lock_guard held(mutex_);
    return active_readers_;
}

}  // namespace oh
