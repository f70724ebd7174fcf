// The pool that runs command tasks: one worker thread per logical processor,
// started when the first task arrives. Tasks are fire-and-forget; nothing joins
// the workers, so closing the window never waits for a scan or an open dialog.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <string>

namespace oh {

class WorkerPool {
public:
    using Task = std::move_only_function<void()>;
    // Starts one thread running `body`, or throws (std::system_error) when the
    // system cannot create one. Tests put in one that fails.
    using ThreadStarter = std::function<void(std::move_only_function<void()> body)>;

    // The process-wide pool the dispatcher uses.
    static WorkerPool& shared();

    // `worker_count` 0 means one per logical processor.
    explicit WorkerPool(std::size_t worker_count = 0, ThreadStarter start_thread = start_detached_thread);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Queues the task and starts the workers still missing. When not one worker
    // exists and none can be started, the task is not kept and the failure's
    // text comes back, so the caller can answer for it; workers that could not
    // be started are tried again at the next task.
    std::expected<void, std::string> submit(Task task);

    // Workers running so far: 0 until the first task.
    std::size_t started_workers() const;
    std::size_t configured_workers() const { return worker_count_; }

    static void start_detached_thread(std::move_only_function<void()> body);

private:
    struct Queue;
    static void run_worker(Queue* queue);

    std::size_t worker_count_;
    ThreadStarter start_thread_;
    Queue* queue_;  // shared with the detached workers; never freed while one may run
};

}  // namespace oh
