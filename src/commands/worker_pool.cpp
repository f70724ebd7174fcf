#include "commands/worker_pool.h"

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <algorithm>

namespace oh {

struct WorkerPool::Queue {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<Task> tasks;
    std::size_t started = 0;
    bool closing = false;
    std::size_t alive = 0;
    std::condition_variable all_gone;
};

namespace {

void run_guarded(WorkerPool::Task& task) {
    try {
        task();
    } catch (...) {
        // Tasks catch their own failures; this keeps a worker alive if one does not.
        std::fputs("A worker task ended with an exception\n", stderr);
    }
}

}  // namespace

void WorkerPool::run_worker(Queue* queue, Task first) {
    if (first) run_guarded(first);
    for (;;) {
        Task task;
        {
            std::unique_lock held(queue->mutex);
            queue->ready.wait(held, [&] { return queue->closing || !queue->tasks.empty(); });
            if (queue->tasks.empty()) {
                if (--queue->alive == 0) queue->all_gone.notify_all();
                return;
            }
            task = std::move(queue->tasks.front());
            queue->tasks.pop_front();
        }
        run_guarded(task);
    }
}

WorkerPool& WorkerPool::shared() {
    // Never destroyed: workers may still be blocked in a command when the process ends.
    static WorkerPool* pool = new WorkerPool();
    return *pool;
}

WorkerPool::WorkerPool(std::size_t worker_count)
    : worker_count_(worker_count != 0 ? worker_count : std::max(1u, std::thread::hardware_concurrency())),
      queue_(new Queue) {}

WorkerPool::~WorkerPool() {
    // Only pools owned by tests end; wait for their workers to drain and leave.
    std::unique_lock held(queue_->mutex);
    queue_->closing = true;
    queue_->ready.notify_all();
    queue_->all_gone.wait(held, [&] { return queue_->alive == 0; });
    held.unlock();
    delete queue_;
}

void WorkerPool::submit(Task task) {
    std::unique_lock held(queue_->mutex);
    if (queue_->started < worker_count_) {
        // Start every worker on first use; the first one takes the task along.
        bool first = true;
        while (queue_->started < worker_count_) {
            ++queue_->started;
            ++queue_->alive;
            Task own = first ? std::move(task) : Task();
            first = false;
            std::thread(run_worker, queue_, std::move(own)).detach();
        }
        return;
    }
    queue_->tasks.push_back(std::move(task));
    held.unlock();
    queue_->ready.notify_one();
}

std::size_t WorkerPool::started_workers() const {
    std::lock_guard held(queue_->mutex);
    return queue_->started;
}

}  // namespace oh
