// Work on a pool of threads whose results are taken back in the order the work
// was handed in. The walk uses it to hash files on every processor while its
// list, its counts and its lines on standard error keep the walk's order.
//
// At most `window` items are in flight: handing in one more first takes back
// finished ones, waiting for the oldest when none is finished. Items behind a
// slow one go on being worked on, up to the window. Work that throws is
// rethrown where its item is taken back, as if it had run on that thread.
// Without threads (asked for none, or none could be started) every item is
// worked on and taken back as it is handed in.
#pragma once

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace oh {

template <class Item>
class OrderedPool {
public:
    using Work = std::function<void(Item&)>;
    using Take = std::function<void(Item&)>;

    OrderedPool(unsigned threads, size_t window, Work work, Take take)
        : work_(std::move(work)), take_(std::move(take)), slots_(window == 0 ? 1 : window) {
        workers_.reserve(threads);
        for (unsigned i = 0; i < threads; ++i) {
            try {
                workers_.emplace_back([this] { serve(); });
            } catch (const std::system_error&) {
                break;  // fewer threads hash the same way, only slower
            }
        }
    }
    OrderedPool(const OrderedPool&) = delete;
    OrderedPool& operator=(const OrderedPool&) = delete;

    ~OrderedPool() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        work_ready_.notify_all();
        for (std::thread& worker : workers_) worker.join();
    }

    size_t threads() const { return workers_.size(); }

    // Hands in an item; one that `needs_work` false passes straight through in
    // its turn.
    void add(Item item, bool needs_work) {
        if (workers_.empty()) {
            if (needs_work) work_(item);
            take_(item);
            return;
        }
        std::unique_lock lock(mutex_);
        while (tail_ - head_ == slots_.size()) take_finished(lock, true);
        Slot& slot = slots_[tail_ % slots_.size()];
        slot.item = std::move(item);
        slot.error = nullptr;
        slot.done = !needs_work;
        ++tail_;
        if (needs_work && idle_ > 0) work_ready_.notify_one();
        // Finished items are taken back in runs, not one lock round per item.
        if (slots_[head_ % slots_.size()].done && tail_ - head_ >= kMaxBatch) take_finished(lock, false);
    }

    // Takes back the oldest item in flight, waiting for it, and the finished
    // ones right behind it; false when nothing is in flight.
    bool take_oldest() {
        if (workers_.empty()) return false;
        std::unique_lock lock(mutex_);
        if (head_ == tail_) return false;
        take_finished(lock, true);
        return true;
    }

    // Takes back every item still in flight.
    void finish() {
        if (workers_.empty()) return;
        std::unique_lock lock(mutex_);
        while (head_ != tail_) take_finished(lock, true);
    }

private:
    struct Slot {
        Item item{};
        std::exception_ptr error;
        bool done = false;
    };

    void serve() {
        std::unique_lock lock(mutex_);
        for (;;) {
            ++idle_;
            work_ready_.wait(lock, [this] { return stopping_ || std::max(claimed_, head_) < tail_; });
            --idle_;
            if (stopping_) return;
            // Items that needed no work may have been taken back before any worker
            // came to them, and their slots handed newer items: claims start at the head.
            claimed_ = std::max(claimed_, head_);
            // A few items at once when many wait, one at a time when few do: a
            // run of big files (one folder of them) still spreads over the pool.
            const uint64_t waiting = tail_ - claimed_;
            const uint64_t batch = std::clamp<uint64_t>(waiting / (2 * workers_.size() + 1), 1, kMaxBatch);
            // Only the items that need work are this worker's: one that needs
            // none may be taken back, and its slot handed a new item, meanwhile.
            std::array<Slot*, kMaxBatch> mine{};
            size_t count = 0;
            for (uint64_t index = claimed_; index != claimed_ + batch; ++index) {
                Slot& slot = slots_[index % slots_.size()];
                if (!slot.done) mine[count++] = &slot;
            }
            claimed_ += batch;
            lock.unlock();
            for (size_t i = 0; i < count; ++i) {
                try {
                    work_(mine[i]->item);
                } catch (...) {
                    mine[i]->error = std::current_exception();
                }
            }
            lock.lock();
            for (size_t i = 0; i < count; ++i) mine[i]->done = true;
            head_done_.notify_one();
        }
    }

    // Takes back the finished items at the head, waiting for the first one when
    // `wait`. Called and returning with the lock held; taken back without it.
    void take_finished(std::unique_lock<std::mutex>& lock, bool wait) {
        if (wait) head_done_.wait(lock, [this] { return slots_[head_ % slots_.size()].done; });
        uint64_t end = head_;
        while (end != tail_ && slots_[end % slots_.size()].done) ++end;
        const uint64_t begin = head_;
        lock.unlock();
        // Finished slots before `end` are no longer touched by any worker, and
        // only this thread moves the head.
        uint64_t index = begin;
        try {
            for (; index != end; ++index) {
                Slot& slot = slots_[index % slots_.size()];
                if (slot.error) std::rethrow_exception(std::exchange(slot.error, nullptr));
                take_(slot.item);
                slot.item = Item{};
            }
        } catch (...) {
            lock.lock();
            head_ = index + 1;
            throw;
        }
        lock.lock();
        head_ = index;
    }

    Work work_;
    Take take_;
    std::vector<Slot> slots_;
    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable work_ready_;
    std::condition_variable head_done_;
    uint64_t head_ = 0;     // the oldest item not taken back
    uint64_t tail_ = 0;     // the next item to hand in
    uint64_t claimed_ = 0;  // the next item a worker takes up
    size_t idle_ = 0;       // workers waiting for items
    static constexpr uint64_t kMaxBatch = 4;
    bool stopping_ = false;
};

}  // namespace oh
