// The pool that runs command tasks: one worker thread per logical processor,
// started when the first task arrives. Tasks are fire-and-forget; nothing joins
// the workers, so closing the window never waits for a scan or an open dialog.
#pragma once

#include <cstddef>
#include <functional>

namespace oh {

class WorkerPool {
public:
    using Task = std::move_only_function<void()>;

    // The process-wide pool the dispatcher uses.
    static WorkerPool& shared();

    // `worker_count` 0 means one per logical processor.
    explicit WorkerPool(std::size_t worker_count = 0);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void submit(Task task);

    // Workers started so far: 0 until the first task.
    std::size_t started_workers() const;
    std::size_t configured_workers() const { return worker_count_; }

private:
    struct Queue;
    static void run_worker(Queue* queue, Task first);

    std::size_t worker_count_;
    Queue* queue_;  // shared with the detached workers; never freed while one may run
};

}  // namespace oh
