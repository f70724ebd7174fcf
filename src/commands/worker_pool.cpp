#include "commands/worker_pool.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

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

void WorkerPool::start_detached_thread(std::move_only_function<void()> body) {
    std::thread(std::move(body)).detach();
}

void WorkerPool::run_worker(Queue* queue) {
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

WorkerPool::WorkerPool(std::size_t worker_count, ThreadStarter start_thread)
    : worker_count_(worker_count != 0 ? worker_count : std::max(1u, std::thread::hardware_concurrency())),
      start_thread_(std::move(start_thread)),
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

std::expected<void, std::string> WorkerPool::submit(Task task) {
    std::unique_lock held(queue_->mutex);
    queue_->tasks.push_back(std::move(task));
    std::string failure;
    // A new worker waits for this mutex before it looks at the queue, so it is
    // counted before it can run or leave.
    while (queue_->started < worker_count_) {
        try {
            start_thread_([queue = queue_] { run_worker(queue); });
        } catch (const std::exception& error) {
            failure = error.what();
            break;
        }
        ++queue_->started;
        ++queue_->alive;
    }
    if (queue_->started == 0) {
        queue_->tasks.pop_back();
        return std::unexpected(failure.empty() ? std::string("no worker thread could be started") : failure);
    }
    held.unlock();
    queue_->ready.notify_one();
    return {};
}

std::size_t WorkerPool::started_workers() const {
    std::lock_guard held(queue_->mutex);
    return queue_->started;
}

}  // namespace oh
