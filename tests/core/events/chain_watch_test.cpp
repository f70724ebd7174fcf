// What a run finds when a loaded chain is no longer the one its view names.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/events/chain_watch.h"
#include "core/events/event_chain.h"

namespace oh {
namespace {

// Events linked and hashed as an append makes them, sequence i for event i.
std::vector<ChainEvent> linked_events(size_t count) {
    // Kind and severity keep their defaults. Ids use a two-digit suffix starting at 10.
    std::vector<ChainEvent> events;
    for (size_t i = 0; i < count; ++i) {
        ChainEvent event;
        event.id = "00000000-0000-4000-8000-0000000000" + std::to_string(10 + i);
        event.sequence = i;
        event.timestamp = DateTime::from_civil(2026, 1, 14, 10, 0, static_cast<unsigned>(i), 0);
        event.message = "event " + std::to_string(i);
        // Only later events get a prev_hash, so event 0 is a genesis event with none.
        if (!events.empty()) event.prev_hash = events.back().hash;
        event.hash = event.compute_hash();
        events.push_back(event);
    }
    return events;
}

// Takes the snapshot of an event that findings store to name it.
KnownEvent known(const ChainEvent& event) { return KnownEvent::of(event); }

// The default limit of 100 is above every event count used here, so no trim applies unless a case
// sets its own limit.
EventChain in_memory(std::vector<ChainEvent> events, uint64_t max_events = 100) {
    return EventChain("event_chain.json", max_events, std::move(events));
}

// Kind and ends keep their defaults. The message test below shows that this reads as events cut
// from the newest end.
ChainFinding cut_at_newest(const ChainEvent& newest, uint64_t missing) {
    ChainFinding finding;
    finding.last_known = known(newest);
    finding.missing_events = missing;
    return finding;
}

// Adds which end or ends lost events, and the oldest event the view knew.
ChainFinding cut_at(ChainFinding::Ends ends, const ChainEvent& newest, const ChainEvent& oldest,
                    uint64_t missing) {
    ChainFinding finding = cut_at_newest(newest, missing);
    finding.ends = ends;
    finding.oldest_known = known(oldest);
    return finding;
}

// A finding of the Changed kind, naming the event whose stored form no longer matches the view.
ChainFinding changed(const ChainEvent& event) {
    ChainFinding finding;
    finding.kind = ChainFinding::Kind::Changed;
    finding.last_known = known(event);
    return finding;
}

// The events `count` appends after `events` would add at `limit`, trimming as they go.
std::vector<ChainEvent> appended_at_limit(std::vector<ChainEvent> events, size_t count, size_t limit) {
    // Each copy of the last event gets a new id, links to the current last hash and keeps the
    // copied sequence.
    for (size_t i = 0; i < count; ++i) {
        ChainEvent event = events.back();
        event.id = "appended-" + std::to_string(i);
        event.prev_hash = events.back().hash;
        event.hash = event.compute_hash();
        events.push_back(event);
        // Once the chain is over the limit, the oldest event is dropped, as a trimming append
        // does.
        if (events.size() > limit) events.erase(events.begin());
    }
    return events;
}

TEST(ChainWatch, FindsWhatIsGoneAtEitherEndOfTheViewItKnows) {
    const std::vector<ChainEvent> seen = linked_events(8);
    using Events = std::vector<ChainEvent>;
    using Ends = ChainFinding::Ends;
    struct Case {
        std::string name;
        std::function<Events(Events)> tamper;
        std::vector<ChainFinding> found;
        uint64_t limit = 100;
    };
    const std::vector<Case> cases = {
        {"untouched", [](Events e) { return e; }, {}},
        {"one event cut from the end",
         [](Events e) {
             // Losing the newest event is reported against seen[7] with one event missing.
             e.pop_back();
             return e;
         },
         {cut_at_newest(seen[7], 1)}},
        {"two events cut from the end",
         [](Events e) {
             // Resizing to 6 drops seen[6] and seen[7], so two events are missing.
             e.resize(6);
             return e;
         },
         {cut_at_newest(seen[7], 2)}},
        {"every event cut", [](Events) { return Events{}; }, {cut_at_newest(seen[7], 8)}},
        // Far below the limit no trim of ours explains it.
        {"three events cut from the head",
         [](Events e) { return Events(e.begin() + 3, e.end()); },
         {cut_at(Ends::Oldest, seen[7], seen[0], 3)}},
        // At the limit, with no append after the view, neither.
        {"head cut at the limit",
         [](Events e) { return Events(e.begin() + 1, e.end()); },
         {cut_at(Ends::Oldest, seen[7], seen[0], 1)},
         8},
        // What appends that trimmed leave when the view was not written after them.
        {"two appends at the limit, the view not written after them",
         [](Events e) { return appended_at_limit(e, 2, 8); }, {}, 8},
        {"two appends at the limit and one more event cut from the head",
         [](Events e) {
             // The two appends trim seen[0] and seen[1], and the extra cut removes seen[2]. All
             // three of the view's oldest events are counted, not only the one beyond the trims.
             Events after = appended_at_limit(e, 2, 8);
             return Events(after.begin() + 1, after.end());
         },
         {cut_at(Ends::Oldest, seen[7], seen[0], 3)},
         8},
        {"events added after it",
         [](Events e) { return appended_at_limit(e, 1, 100); }, {}},
        {"head and tail cut",
         [](Events e) { return Events(e.begin() + 2, e.end() - 1); },
         {cut_at(Ends::Both, seen[7], seen[0], 3)}},
        {"last event cut and one put in its place",
         [](Events e) {
             // A new id without rehashing reads as the newest event gone and one missing. With the
             // same id, a changed hash or sequence reads as Changed.
             e.back().id = "forged";
             return e;
         },
         {cut_at_newest(seen[7], 1)}},
        {"last event rewritten with its hash",
         [](Events e) {
             // Rewriting with a matching hash keeps the id and sequence, so the event reads as
             // changed, not missing.
             e.back().message = "forged";
             e.back().hash = e.back().compute_hash();
             return e;
         },
         {changed(seen[7])}},
        {"last event given another sequence",
         [](Events e) {
             // The hash is left as stored, so a different sequence alone is enough to count the
             // event as changed.
             e.back().sequence = 99;
             return e;
         },
         {changed(seen[7])}},
        {"oldest event rewritten with its hash",
         [](Events e) {
             // Changes at the oldest end are caught the same way as at the newest end.
             e.front().message = "forged";
             e.front().hash = e.front().compute_hash();
             return e;
         },
         {changed(seen[0])}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChainWatch watch;
        // saw records the view of the chain as this run left it; every later check compares loaded
        // chains with that view.
        watch.saw(in_memory(seen, c.limit));
        const EventChain loaded = in_memory(c.tamper(seen), c.limit);
        watch.check(loaded);
        watch.check(loaded);  // every load finds it again: still one finding
        EXPECT_EQ(watch.findings(), c.found);
        EXPECT_EQ(watch.intact(), c.found.empty());
        // Nothing has been recorded yet, so every finding is still unrecorded.
        EXPECT_EQ(watch.unrecorded(), c.found);
    }
}

TEST(ChainWatch, AViewFromTheLastRunGivesFindingsOfTheStart) {
    const std::vector<ChainEvent> seen = linked_events(8);
    ChainWatch watch;
    // A view carried over from the last run marks findings as at_start, which changes the message
    // to "before this start".
    watch.start_from(in_memory(seen).view());
    watch.check(in_memory(std::vector<ChainEvent>(seen.begin(), seen.end() - 2)));
    ChainFinding expected = cut_at_newest(seen[7], 2);
    expected.at_start = true;
    EXPECT_EQ(watch.findings(), std::vector<ChainFinding>{expected});
    EXPECT_EQ(expected.message(), "2 events up to #7 written before this start are missing");
}

TEST(ChainWatch, NothingIsCheckedBeforeTheRunSawAnEventOrWhenTheLimitKeepsNone) {
    ChainWatch watch;
    // Before any saw there is no view, so neither chain yields a finding.
    watch.check(in_memory(linked_events(3)));
    watch.check(in_memory({}));
    EXPECT_TRUE(watch.intact());
    // A chain kept at a limit of 0 holds no events, so its view gives nothing to compare.
    watch.saw(in_memory({}, 0));  // an append at a history limit of 0
    watch.check(in_memory(linked_events(2), 0));
    EXPECT_TRUE(watch.intact());
}

TEST(ChainWatch, AFindingStaysForTheRunAndIsRecordedOnce) {
    std::vector<ChainEvent> events = linked_events(5);
    ChainWatch watch;
    watch.saw(in_memory(events));
    events.pop_back();
    watch.check(in_memory(events));
    const ChainFinding first = watch.findings().at(0);

    // The chain goes on from the cut; the finding stays until the run ends.
    std::vector<ChainEvent> later = linked_events(7);
    // The later chain has sequences 0–3, 5 and 6: it goes on from the cut without event 4.
    later.erase(later.begin() + 4);
    // Seeing the newer chain moves the view forward, but the earlier finding stays for the rest of
    // the run.
    watch.saw(in_memory(later));
    watch.check(in_memory(later));
    EXPECT_EQ(watch.findings(), std::vector<ChainFinding>{first});
    EXPECT_FALSE(watch.intact());
    // Recording removes the finding from unrecorded only; findings still lists it.
    watch.recorded(first);
    EXPECT_TRUE(watch.unrecorded().empty());
    EXPECT_EQ(watch.findings(), std::vector<ChainFinding>{first});

    // A second cut after the newest event is a finding of its own.
    later.pop_back();
    // Dropping sequence 6, the newest event of the new view, is a new cut, and it is the only
    // unrecorded finding.
    watch.check(in_memory(later));
    ASSERT_EQ(watch.findings().size(), 2u);
    EXPECT_EQ(watch.unrecorded(), std::vector<ChainFinding>{watch.findings()[1]});
}

TEST(ChainWatch, FindingsReadAsTheVerificationsMessages) {
    const ChainEvent newest = linked_events(8).back();
    const ChainEvent oldest = linked_events(1).front();
    // "#7" is the sequence of the newest known event, and the count chooses between singular and
    // plural wording.
    EXPECT_EQ(cut_at_newest(newest, 2).message(), "2 events up to #7 written in this session are missing");
    EXPECT_EQ(cut_at_newest(newest, 1).message(), "1 event up to #7 written in this session is missing");
    EXPECT_EQ(cut_at(ChainFinding::Ends::Oldest, newest, oldest, 3).message(),
              "the oldest 3 events from #0 are missing");
    EXPECT_EQ(cut_at(ChainFinding::Ends::Both, newest, oldest, 3).message(),
              "3 events from both ends, #0 and #7 among them, are missing");
    EXPECT_EQ(changed(newest).message(),
              "Event " + newest.id + " (seq 7) written in this session was changed");
}

}  // namespace
}  // namespace oh
