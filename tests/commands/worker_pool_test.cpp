#include "commands/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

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

// Starts threads as the system does, except that the starts listed in `fails`
// (counted from 0) throw as thread creation does when the system is out of them.
struct FlakyThreads {
    std::set<int> fails;
    int starts = 0;

    WorkerPool::ThreadStarter starter() {
        return [this](std::move_only_function<void()> body) {
            if (fails.contains(starts++)) throw std::system_error(EAGAIN, std::generic_category());
            WorkerPool::start_detached_thread(std::move(body));
        };
    }
};

// The count of started workers stays true when some cannot be created, every
// task that is accepted runs, and one that cannot run is handed back with the
// system's text instead of vanishing.
TEST(WorkerPool, WorkersThatCannotBeCreatedAreNotCountedAndNoTaskIsLost) {
    struct Case {
        std::string name;
        std::set<int> fails;
        size_t workers;
        std::vector<bool> accepted;   // per submit
        std::vector<size_t> started;  // after each submit
    };
    const std::vector<Case> cases = {
        {"none can be created, then all", {0}, 3, {false, true}, {0, 3}},
        {"the second cannot", {1}, 3, {true, true}, {1, 3}},
        {"the second cannot, nor the next try", {1, 2}, 3, {true, true, true}, {1, 1, 3}},
        {"never any", {0, 1, 2, 3}, 1, {false, false, false, false}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlakyThreads threads{c.fails};
        WorkerPool pool(c.workers, threads.starter());
        std::atomic<int> ran{0};
        int accepted = 0;
        for (size_t i = 0; i < c.accepted.size(); ++i) {
            auto submitted = pool.submit([&] { ++ran; });
            EXPECT_EQ(submitted.has_value(), c.accepted[i]) << "submit " << i;
            if (!submitted) {
                EXPECT_EQ(submitted.error(), std::system_error(EAGAIN, std::generic_category()).what());
            }
            accepted += submitted.has_value();
            EXPECT_EQ(pool.started_workers(), c.started[i]) << "submit " << i;
        }
        for (int i = 0; i < 5000 && ran.load() < accepted; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(ran.load(), accepted);
    }
}

}  // namespace
}  // namespace oh
