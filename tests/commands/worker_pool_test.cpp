#include "commands/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

namespace oh {
namespace {

TEST(WorkerPool, StartsItsWorkersOnFirstUse) {
    WorkerPool pool(3);
    EXPECT_EQ(pool.started_workers(), 0u);
    std::latch done(1);
    pool.submit([&] { done.count_down(); });
    done.wait();
    EXPECT_EQ(pool.started_workers(), 3u);
}

TEST(WorkerPool, DefaultsToOneWorkerPerLogicalProcessor) {
    WorkerPool pool;
    EXPECT_EQ(pool.configured_workers(), std::max(1u, std::thread::hardware_concurrency()));
}

TEST(WorkerPool, RunsTasksSideBySide) {
    // Each task waits for all the others: this completes only if they run at once.
    constexpr int kTasks = 4;
    WorkerPool pool(kTasks);
    std::latch all_started(kTasks);
    std::latch all_done(kTasks);
    std::mutex ids_mutex;
    std::set<std::thread::id> ids;
    for (int i = 0; i < kTasks; ++i)
        pool.submit([&] {
            {
                std::lock_guard held(ids_mutex);
                ids.insert(std::this_thread::get_id());
            }
            all_started.arrive_and_wait();
            all_done.count_down();
        });
    all_done.wait();
    EXPECT_EQ(ids.size(), static_cast<size_t>(kTasks));
}

TEST(WorkerPool, QueuedTasksAllRunAndAThrowingTaskKeepsTheWorker) {
    WorkerPool pool(2);
    std::atomic<int> ran{0};
    constexpr int kTasks = 500;
    std::latch done(kTasks);
    for (int i = 0; i < kTasks; ++i)
        pool.submit([&, i] {
            ++ran;
            done.count_down();
            if (i % 50 == 0) throw std::runtime_error("task failure");
        });
    done.wait();
    EXPECT_EQ(ran.load(), kTasks);
}

}  // namespace
}  // namespace oh
