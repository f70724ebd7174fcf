#include "commands/state_lock.h"
#include "eventually.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace oh {
namespace {

using namespace std::chrono_literals;

TEST(StateLock, SharedHoldersRunTogether) {
    StateLock lock;
    std::atomic<int> inside{0};
    std::atomic<bool> both_seen{false};
    auto reader = [&] {
        SharedGuard guard(lock);
        ++inside;
        if (eventually([&] { return inside.load() == 2; })) both_seen = true;
    };
    std::thread a(reader), b(reader);
    a.join();
    b.join();
    EXPECT_TRUE(both_seen);
}

TEST(StateLock, ExclusiveWaitsForRunningReader) {
    StateLock lock;
    std::atomic<bool> writer_done{false};
    auto reader = std::make_unique<SharedGuard>(lock);
    std::thread writer([&] {
        ExclusiveGuard guard(lock);
        writer_done = true;
    });
    ASSERT_TRUE(eventually([&] { return lock.waiting_writers() == 1; }));
    EXPECT_FALSE(writer_done);
    reader.reset();
    writer.join();
    EXPECT_TRUE(writer_done);
}

TEST(StateLock, WaitingWriterHoldsBackLaterReaders) {
    StateLock lock;
    std::mutex order_mutex;
    std::vector<char> order;
    auto note = [&](char who) {
        std::lock_guard held(order_mutex);
        order.push_back(who);
    };

    auto first_reader = std::make_unique<SharedGuard>(lock);
    std::thread writer([&] {
        ExclusiveGuard guard(lock);
        note('W');
    });
    ASSERT_TRUE(eventually([&] { return lock.waiting_writers() == 1; }));

    std::atomic<bool> late_reader_in{false};
    std::thread late_reader([&] {
        SharedGuard guard(lock);
        late_reader_in = true;
        note('R');
    });
    // The late reader must queue behind the writer although a reader holds the lock.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(late_reader_in);

    first_reader.reset();
    writer.join();
    late_reader.join();
    EXPECT_EQ(order, (std::vector<char>{'W', 'R'}));
}

// While a writer (the running scan) holds the lock, calls queue up in the order
// of `arrivals` ('R' shared, 'W' exclusive); once it lets go they must enter in
// that order, and each must see exactly the writes that arrived before it: a
// reader sent before a writer must not read that writer's change.
TEST(StateLock, WaitingCallsAreServedInArrivalOrder) {
    for (const std::string arrivals : {"RW", "WR", "RRW", "RWR", "WRRW", "RWWR"}) {
        SCOPED_TRACE(arrivals);
        StateLock lock;
        std::mutex log_mutex;
        std::string entered;
        int writes = 0;  // what each writer changes, as a scan or an update would
        std::vector<int> seen(arrivals.size(), -1);
        auto running_scan = std::make_unique<ExclusiveGuard>(lock);

        std::vector<std::thread> calls;
        for (size_t i = 0; i < arrivals.size(); ++i) {
            const bool exclusive = arrivals[i] == 'W';
            calls.emplace_back([&, i, exclusive] {
                auto enter = [&] {
                    std::lock_guard held(log_mutex);
                    entered += exclusive ? 'W' : 'R';
                    if (exclusive) ++writes;
                    seen[i] = writes;
                };
                if (exclusive) {
                    ExclusiveGuard guard(lock);
                    enter();
                } else {
                    SharedGuard guard(lock);
                    enter();
                }
            });
            // The next call arrives only once this one waits.
            ASSERT_TRUE(eventually([&] { return lock.waiting() == i + 1; }));
        }
        running_scan.reset();
        for (auto& call : calls) call.join();

        // Readers admitted together may log in either order among themselves,
        // which leaves the letters the same.
        EXPECT_EQ(entered, arrivals);
        int writes_before = 0;
        for (size_t i = 0; i < arrivals.size(); ++i) {
            if (arrivals[i] == 'W') ++writes_before;
            EXPECT_EQ(seen[i], writes_before) << "call " << i;
        }
    }
}

TEST(StateLock, WritersExcludeEachOther) {
    StateLock lock;
    std::atomic<int> inside{0};
    std::atomic<bool> overlap{false};
    std::vector<std::thread> writers;
    for (int i = 0; i < 4; ++i)
        writers.emplace_back([&] {
            for (int round = 0; round < 200; ++round) {
                ExclusiveGuard guard(lock);
                if (++inside != 1) overlap = true;
                --inside;
            }
        });
    for (auto& w : writers) w.join();
    EXPECT_FALSE(overlap);
}

TEST(StateLock, GuardReleasesEarlyOnce) {
    StateLock lock;
    {
        ExclusiveGuard guard(lock);
        guard.release();
        // Released: a reader gets in while the guard object still exists.
        SharedGuard reader(lock);
        EXPECT_EQ(lock.active_readers(), 1u);
    }
    ExclusiveGuard again(lock);  // nothing left held
}

}  // namespace
}  // namespace oh
