// Places reserved in the state lock's queue when requests arrive are served in
// that order, whichever thread reaches its lock call first: readers in a row
// share, a writer waits for the readers before it, later ones wait for it.
#include "commands/state_lock.h"
#include "eventually.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace oh {
namespace {

using namespace std::chrono_literals;
using Mode = StateLock::Mode;

// Requests reserved in `arrival` order; their threads start in `start` order,
// each given time to reach its lock call before the next starts, so a lock that
// served threads as they came would enter in `start` order. Each holds the lock
// until every request that may share with it is inside.
struct Arrivals {
    std::vector<Mode> arrival;
    std::vector<int> start;
};

std::vector<int> entry_order(const Arrivals& run) {
    StateLock lock;
    std::vector<StateLock::Reservation> places;
    for (Mode mode : run.arrival) places.push_back(lock.reserve(mode));

    std::mutex order_mutex;
    std::vector<int> order;
    std::atomic<int> inside{0};
    std::vector<std::thread> threads;
    std::atomic<int> released{0};
    for (int index : run.start) {
        threads.emplace_back([&, index] {
            auto in_use = places[index].use_on_this_thread();
            const bool exclusive = run.arrival[index] == Mode::Exclusive;
            exclusive ? lock.lock() : lock.lock_shared();
            {
                std::lock_guard held(order_mutex);
                order.push_back(index);
            }
            ++inside;
            std::this_thread::sleep_for(5ms);
            --inside;
            exclusive ? lock.unlock() : lock.unlock_shared();
            ++released;
        });
        std::this_thread::sleep_for(20ms);
    }
    for (std::thread& thread : threads) thread.join();
    return order;
}

TEST(StateLockReservation, RequestsEnterInTheOrderTheyArrivedNotTheOrderTheirThreadsCame) {
    struct Case {
        const char* name;
        Arrivals run;
        std::vector<int> expected;
    };
    const std::vector<Case> cases = {
        {"a reader before a writer", {{Mode::Shared, Mode::Exclusive}, {1, 0}}, {0, 1}},
        {"a writer before a reader", {{Mode::Exclusive, Mode::Shared}, {1, 0}}, {0, 1}},
        {"reader, writer, reader", {{Mode::Shared, Mode::Exclusive, Mode::Shared}, {2, 1, 0}}, {0, 1, 2}},
        {"writer, writer, writer",
         {{Mode::Exclusive, Mode::Exclusive, Mode::Exclusive}, {2, 0, 1}},
         {0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(entry_order(c.run), c.expected);
    }
}

TEST(StateLockReservation, ReadersThatArriveTogetherShare) {
    StateLock lock;
    StateLock::Reservation first = lock.reserve(Mode::Shared);
    StateLock::Reservation second = lock.reserve(Mode::Shared);
    StateLock::Reservation writer = lock.reserve(Mode::Exclusive);
    std::atomic<int> inside{0};
    std::atomic<bool> shared_seen{false};
    auto reader = [&](StateLock::Reservation& place) {
        auto in_use = place.use_on_this_thread();
        SharedGuard guard(lock);
        ++inside;
        if (eventually([&] { return inside.load() == 2; })) shared_seen = true;
    };
    std::atomic<bool> writer_in{false};
    std::thread w([&] {
        auto in_use = writer.use_on_this_thread();
        ExclusiveGuard guard(lock);
        writer_in = true;
        EXPECT_TRUE(shared_seen) << "the writer went in before the readers ahead of it left";
    });
    std::thread b([&] { reader(second); });
    std::thread a([&] { reader(first); });
    a.join();
    b.join();
    w.join();
    EXPECT_TRUE(shared_seen);
    EXPECT_TRUE(writer_in);
}

// A request that never takes the lock (its arguments failed, or it ended
// abnormally before) gives its place up and holds nobody back.
TEST(StateLockReservation, APlaceThatIsNeverUsedIsGivenUp) {
    for (Mode unused : {Mode::Shared, Mode::Exclusive}) {
        StateLock lock;
        std::optional<StateLock::Reservation> before = lock.reserve(Mode::Shared);
        std::optional<StateLock::Reservation> idle = lock.reserve(unused);
        StateLock::Reservation writer = lock.reserve(Mode::Exclusive);
        std::atomic<bool> writer_in{false};
        std::thread w([&] {
            auto in_use = writer.use_on_this_thread();
            ExclusiveGuard guard(lock);
            writer_in = true;
        });
        // Granted but not yet taken, the first place holds the writer back like a reader inside.
        std::this_thread::sleep_for(20ms);
        EXPECT_FALSE(writer_in);
        before.reset();
        std::this_thread::sleep_for(20ms);
        EXPECT_EQ(writer_in.load(), false) << "the idle place was skipped while still held";
        idle->cancel();
        ASSERT_TRUE(eventually([&] { return writer_in.load(); }));
        w.join();
        idle.reset();  // a second give-up does nothing
        EXPECT_EQ(lock.waiting(), 0u);
        ExclusiveGuard again(lock);
    }
}

// A lock call in the other mode than the one reserved does not take the place:
// the place is given up and the call queues as a new arrival, so nothing waits
// for a place that no one will take.
TEST(StateLockReservation, ACallInTheOtherModeQueuesAnew) {
    StateLock lock;
    StateLock::Reservation place = lock.reserve(Mode::Exclusive);
    std::thread t([&] {
        auto in_use = place.use_on_this_thread();
        SharedGuard guard(lock);
        EXPECT_EQ(lock.active_readers(), 1u);
    });
    t.join();
    EXPECT_EQ(lock.waiting(), 0u);
    ExclusiveGuard writer(lock);
}

// Without a place of its own a call queues where it comes, behind the places
// reserved before it.
TEST(StateLockReservation, AnUnreservedCallQueuesBehindReservedPlaces) {
    StateLock lock;
    StateLock::Reservation writer = lock.reserve(Mode::Exclusive);
    std::atomic<bool> reader_in{false};
    std::thread r([&] {
        SharedGuard guard(lock);
        reader_in = true;
    });
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(reader_in);
    {
        auto in_use = writer.use_on_this_thread();
        ExclusiveGuard guard(lock);
        EXPECT_FALSE(reader_in);
    }
    r.join();
    EXPECT_TRUE(reader_in);
}

}  // namespace
}  // namespace oh
