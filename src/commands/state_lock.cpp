/*
 * Implements the arrival-ordered reader-writer lock with one mutex, one condition variable and a
 * deque of waiter pointers. Each plain lock call or reservation puts a Waiter at the back of the
 * queue. admit_waiters grants places from the front for as long as the front may enter, is called
 * after every change to the queue or the counts, and wakes all threads, each of which rechecks its
 * own granted flag. A thread-local pointer, set by Reservation::Use, lets a command's lock call
 * find the place reserved for its request and claim it instead of queuing anew.
 */
#include "commands/state_lock.h"

#include <algorithm>
#include <utility>

namespace oh {

namespace {

// The reservation whose place this thread's next lock call takes.
thread_local StateLock::Reservation* reservation_in_use = nullptr;

}  // namespace

// The moved-from reservation keeps no lock and no waiter, so its destructor's cancel() does
// nothing.
StateLock::Reservation::Reservation(Reservation&& other) noexcept
    : lock_(std::exchange(other.lock_, nullptr)), waiter_(std::move(other.waiter_)) {}

StateLock::Reservation& StateLock::Reservation::operator=(Reservation&& other) noexcept {
    if (this != &other) {
        // Cancelling first gives up the place this reservation held, either by leaving the queue
        // or by returning its grant, before it takes over the other one's.
        cancel();
        lock_ = std::exchange(other.lock_, nullptr);
        waiter_ = std::move(other.waiter_);
    }
    return *this;
}

// The previous pointer is restored in the destructor, so nested Uses on one thread unwind in
// order.
StateLock::Reservation::Use::Use(Reservation* reservation) : previous_(reservation_in_use) {
    reservation_in_use = reservation;
}

StateLock::Reservation::Use::~Use() {
    reservation_in_use = previous_;
}

// With no waiter there is nothing to give up; resetting it afterwards makes the destructor's later
// cancel() a no-op.
void StateLock::Reservation::cancel() {
    if (!waiter_) return;
    {
        std::lock_guard held(lock_->mutex_);
        lock_->give_up(*waiter_);
    }
    waiter_.reset();
}

StateLock::Reservation StateLock::reserve(Mode mode) {
    Reservation reservation;
    reservation.lock_ = this;
    // The waiter lives on the heap so that its address in queue_ stays valid when the Reservation
    // is moved out of this function.
    reservation.waiter_ = std::make_unique<Waiter>(Waiter{mode == Mode::Exclusive});
    std::lock_guard held(mutex_);
    queue_.push_back(reservation.waiter_.get());
    // With the lock free and nobody queued, the place is granted at once and already counts as a
    // reader or the writer before any lock call claims it.
    admit_waiters();
    return reservation;
}

void StateLock::give_up(Waiter& waiter) {
    // A claimed place belongs to a lock call and is released through unlock() or unlock_shared()
    // instead.
    if (waiter.claimed) return;  // released through unlock as any other hold
    if (!waiter.granted) {
        std::erase(queue_, &waiter);
    } else if (waiter.exclusive) {
        writer_active_ = false;
    } else {
        --active_readers_;
    }
    waiter.claimed = true;  // nothing more to give up
    // A granted place that was never claimed would otherwise hold back everyone queued behind it.
    admit_waiters();
}

// Example: with the lock free and the queue holding R, R, W, R, both readers enter
// (active_readers_ becomes 2). W stops the loop because readers are active, and the last R waits
// behind W.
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
    if (Reservation* reserved = reservation_in_use;
        reserved && reserved->lock_ == this && reserved->waiter_ && !reserved->waiter_->claimed) {
        Waiter& place = *reserved->waiter_;
        if (place.exclusive == exclusive) {
            admitted_.wait(held, [&] { return place.granted; });
            place.claimed = true;
            return;
        }
        // A call in the other mode gives up the reserved place and queues at the back.
        give_up(place);
        ++places_lost_to_another_mode_;
    }
    // self lives on this thread's stack. admit_waiters pops it from the queue before granting it,
    // so no pointer to it remains after return.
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

std::size_t StateLock::places_lost_to_another_mode() const {
    std::lock_guard held(mutex_);
    return places_lost_to_another_mode_;
}

}  // namespace oh
