// What a run finds when a loaded chain is no longer the one it last saw.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/events/chain_watch.h"

namespace oh {
namespace {

// Events linked and hashed as an append makes them, sequence i for event i.
std::vector<ChainEvent> linked_events(size_t count) {
    std::vector<ChainEvent> events;
    for (size_t i = 0; i < count; ++i) {
        ChainEvent event;
        event.id = "00000000-0000-4000-8000-0000000000" + std::to_string(10 + i);
        event.sequence = i;
        event.timestamp = DateTime::from_civil(2026, 1, 14, 10, 0, static_cast<unsigned>(i), 0);
        event.message = "event " + std::to_string(i);
        if (!events.empty()) event.prev_hash = events.back().hash;
        event.hash = event.compute_hash();
        events.push_back(event);
    }
    return events;
}

KnownEvent known(const ChainEvent& event) {
    return KnownEvent{event.id, event.sequence, event.hash};
}

TEST(ChainWatch, FindsWhatIsGoneAfterTheEventItSawLast) {
    const std::vector<ChainEvent> seen = linked_events(8);
    using Events = std::vector<ChainEvent>;
    struct Case {
        std::string name;
        std::function<Events(Events)> tamper;
        std::vector<ChainFinding> found;
    };
    const ChainFinding::Kind cut = ChainFinding::Kind::Cut;
    const std::vector<Case> cases = {
        {"untouched", [](Events e) { return e; }, {}},
        {"one event cut from the end",
         [](Events e) {
             e.pop_back();
             return e;
         },
         {{cut, known(seen[7]), 1}}},
        {"two events cut from the end",
         [](Events e) {
             e.resize(6);
             return e;
         },
         {{cut, known(seen[7]), 2}}},
        {"every event cut", [](Events) { return Events{}; }, {{cut, known(seen[7]), 8}}},
        // What trimming does too.
        {"events cut from the head", [](Events e) { return Events(e.begin() + 3, e.end()); }, {}},
        {"events added after it",
         [](Events e) {
             ChainEvent extra = e.back();
             extra.id = "extra";
             e.push_back(extra);
             return e;
         },
         {}},
        {"head and tail cut",
         [](Events e) { return Events(e.begin() + 2, e.end() - 1); },
         {{cut, known(seen[7]), 3}}},
        {"last event cut and one put in its place",
         [](Events e) {
             e.back().id = "forged";
             return e;
         },
         {{cut, known(seen[7]), 1}}},
        {"last event rewritten with its hash",
         [](Events e) {
             e.back().message = "forged";
             e.back().hash = e.back().compute_hash();
             return e;
         },
         {{ChainFinding::Kind::Changed, known(seen[7]), 0}}},
        {"last event given another sequence",
         [](Events e) {
             e.back().sequence = 99;
             return e;
         },
         {{ChainFinding::Kind::Changed, known(seen[7]), 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChainWatch watch;
        watch.saw(seen);
        const Events loaded = c.tamper(seen);
        watch.check(loaded);
        watch.check(loaded);  // every load finds it again: still one finding
        EXPECT_EQ(watch.findings(), c.found);
        EXPECT_EQ(watch.intact(), c.found.empty());
        EXPECT_EQ(watch.unrecorded(), c.found);
    }
}

TEST(ChainWatch, NothingIsCheckedBeforeTheRunSawAnEventOrWhenTheLimitKeepsNone) {
    ChainWatch watch;
    watch.check(linked_events(3));
    watch.check({});
    EXPECT_TRUE(watch.intact());
    watch.saw({});  // an append at a history limit of 0
    watch.check(linked_events(2));
    EXPECT_TRUE(watch.intact());
}

TEST(ChainWatch, AFindingStaysForTheRunAndIsRecordedOnce) {
    std::vector<ChainEvent> events = linked_events(5);
    ChainWatch watch;
    watch.saw(events);
    events.pop_back();
    watch.check(events);
    const ChainFinding first = watch.findings().at(0);

    // The chain goes on from the cut; the finding stays until the run ends.
    std::vector<ChainEvent> later = linked_events(7);
    later.erase(later.begin() + 4);
    watch.saw(later);
    watch.check(later);
    EXPECT_EQ(watch.findings(), std::vector<ChainFinding>{first});
    EXPECT_FALSE(watch.intact());
    watch.recorded(first);
    EXPECT_TRUE(watch.unrecorded().empty());
    EXPECT_EQ(watch.findings(), std::vector<ChainFinding>{first});

    // A second cut after the newest event is a finding of its own.
    later.pop_back();
    watch.check(later);
    ASSERT_EQ(watch.findings().size(), 2u);
    EXPECT_EQ(watch.unrecorded(), std::vector<ChainFinding>{watch.findings()[1]});
}

TEST(ChainWatch, FindingsReadAsTheVerificationsMessages) {
    const KnownEvent event{"00000000-0000-4000-8000-000000000007", 7, std::string(64, 'b')};
    EXPECT_EQ((ChainFinding{ChainFinding::Kind::Cut, event, 2}.message()),
              "2 events up to #7 written in this session are missing");
    EXPECT_EQ((ChainFinding{ChainFinding::Kind::Cut, event, 1}.message()),
              "1 event up to #7 written in this session is missing");
    EXPECT_EQ((ChainFinding{ChainFinding::Kind::Changed, event, 0}.message()),
              "Event 00000000-0000-4000-8000-000000000007 (seq 7) written in this session was changed");
}

}  // namespace
}  // namespace oh
