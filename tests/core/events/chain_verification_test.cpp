// Verification, statistics and summaries on chains built in memory. The
// tampering of stored files is in event_chain_test.cpp.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "core/crypto/signing_key.h"
#include "core/events/event_chain.h"

namespace oh {
namespace {

// Fills every seed byte with the same value, so equal fills always give the same key; the tamper
// case below relies on this to rebuild key 7.
SigningKey key_with_seed(uint8_t fill) {
    std::array<uint8_t, SigningKey::kSeedSize> seed{};
    seed.fill(fill);
    return signing_key_from_bytes(seed);
}

// Events linked and hashed as an append makes them, sequence i for event i.
std::vector<ChainEvent> linked_events(std::vector<EventType> types, const SigningKey* key = nullptr,
                                      uint64_t first_sequence = 0, std::optional<std::string> first_prev = {}) {
    // The first event links to first_prev, which is absent by default, and each later event links
    // to the hash of the one before it.
    std::vector<ChainEvent> events;
    for (size_t i = 0; i < types.size(); ++i) {
        ChainEvent event;
        // With fewer than ten events the single-digit suffix keeps every id 36 characters long.
        event.id = "00000000-0000-4000-8000-00000000000" + std::to_string(i);
        event.sequence = first_sequence + i;
        // Seconds step by one per event, and the 500-nanosecond part shows up as nine fractional
        // digits when the time is written.
        event.timestamp = DateTime::from_civil(2026, 1, 14, 10, 0, static_cast<unsigned>(i), 500);
        event.event_type = types[i];
        event.severity = Severity::Info;
        event.message = "event " + std::to_string(i);
        // prev_hash is set before hashing because the hash text includes it. Changing it
        // afterwards without rehashing makes the hash check fail.
        event.prev_hash = events.empty() ? first_prev : std::optional(events.back().hash);
        event.hash = event.compute_hash();
        // The signature covers the hex hash text, so it is made only after the hash exists.
        if (key) event.signature = key->sign_base64(event.hash);
        events.push_back(event);
    }
    return events;
}

std::vector<ChainEvent> four_events(const SigningKey* key = nullptr) {
    return linked_events({EventType::AppStart, EventType::PathAdded, EventType::ScanStarted, EventType::ScanCompleted},
                         key);
}

// The path never exists; the events are handed to the chain directly, so verify and stats work
// purely in memory.
EventChain chain_of(std::vector<ChainEvent> events, uint64_t max_events = 10000) {
    return EventChain("/nonexistent/event_chain.json", max_events, std::move(events));
}

// Rebuilds the verifier's error format, "Event <id> (seq <n>): <problem>", from the event's own
// stored id and sequence.
std::string message_for(const ChainEvent& event, const std::string& problem) {
    return "Event " + event.id + " (seq " + std::to_string(event.sequence) + "): " + problem;
}

TEST(ChainVerification, EmptyChainIsValid) {
    EventChain chain = chain_of({});
    ChainVerification result = chain.verify();
    // The fields compared are, in order, valid, total, verified, first invalid sequence and
    // errors.
    EXPECT_EQ(result, (ChainVerification{true, 0, 0, std::nullopt, {}}));
    EXPECT_EQ(result.to_json(),
              R"({"valid":true,"total_events":0,"verified_events":0,"first_invalid_sequence":null,"errors":[]})");
    EXPECT_EQ(chain.stats().to_json(),
              R"({"total_events":0,"first_event_time":null,"last_event_time":null,"event_counts":{}})");
}

TEST(ChainVerification, IntactChainVerifiesEveryEvent) {
    ChainVerification result = chain_of(four_events()).verify();
    EXPECT_EQ(result, (ChainVerification{true, 4, 4, std::nullopt, {}}));
}

TEST(ChainVerification, DamagedEventsGiveOneMessageEachInFileOrder) {
    // Event 1 keeps its old hash, so its recomputed hash no longer matches. Event 3 is rehashed
    // after losing prev_hash, so its hash passes but its link to event 2 does not.
    std::vector<ChainEvent> events = four_events();
    events[1].message = "edited";
    events[3].prev_hash.reset();
    events[3].hash = events[3].compute_hash();
    ChainVerification result = chain_of(events).verify();
    EXPECT_FALSE(result.valid);
    EXPECT_EQ(result.total_events, 4u);
    // Events 0 and 2 pass. Event 2 still links correctly because it matches event 1's stored hash,
    // not its recomputed one.
    EXPECT_EQ(result.verified_events, 2u);
    EXPECT_EQ(result.first_invalid_sequence, 1u);
    EXPECT_EQ(result.errors, (std::vector<std::string>{message_for(events[1], "Hash verification failed"),
                                                       message_for(events[3], "Chain link broken - prev_hash mismatch")}));
    // The messages contain no quotes or backslashes, so they appear unchanged inside the JSON
    // strings.
    EXPECT_EQ(result.to_json(), R"({"valid":false,"total_events":4,"verified_events":2,"first_invalid_sequence":1,)"
                                R"("errors":[")" + result.errors[0] + R"(",")" + result.errors[1] + R"("]})");
}

TEST(ChainVerification, MessagesUseTheStoredIdAndSequence) {
    std::vector<ChainEvent> events = four_events();
    events[2].id = "not-a-uuid \"quoted\"";
    events[2].sequence = 99;  // both are hashed, so the event fails its hash check
    ChainVerification result = chain_of(events).verify();
    // The quoted id appears in the message as stored, with no escaping.
    EXPECT_EQ(result.errors,
              std::vector<std::string>{"Event not-a-uuid \"quoted\" (seq 99): Hash verification failed"});
    // The first invalid sequence reports the stored sequence, 99, not the event's position in the
    // chain.
    EXPECT_EQ(result.first_invalid_sequence, 99u);
}

// A trimmed chain keeps its first event's prev_hash, and the limit may have been
// raised since the trim: such a head passes at any limit. Only an event of
// sequence 0 (the first ever appended) can't have one.
TEST(ChainVerification, HeadWithPrevHashPassesAtAnyLimitUnlessItIsTheFirstEverAppended) {
    // The head's prev_hash names a hash that is not in the chain, as if its predecessor had been
    // trimmed away.
    const std::string dropped_hash(64, 'a');
    struct Case {
        uint64_t first_sequence;
        uint64_t max_events;
        bool valid;
    };
    // A nonzero first sequence passes at every limit, even one far above the event count. A first
    // sequence of 0 fails at every limit.
    for (Case c : {Case{3, 3, true}, Case{3, 4, true}, Case{5, 50, true}, Case{3, 10000, true},
                   Case{0, 3, false}, Case{0, 10000, false}}) {
        SCOPED_TRACE(std::to_string(c.first_sequence) + " at limit " + std::to_string(c.max_events));
        std::vector<ChainEvent> events = linked_events({EventType::ScanStarted, EventType::ScanCompleted, EventType::Info},
                                                       nullptr, c.first_sequence, dropped_hash);
        ChainVerification result = chain_of(events, c.max_events).verify();
        EXPECT_EQ(result.valid, c.valid);
        if (!c.valid) {
            EXPECT_EQ(result.errors, std::vector<std::string>{message_for(events[0], "Genesis event has prev_hash")});
            // Only the head is rejected; the two later events link to it normally, so two of the
            // three verify.
            EXPECT_EQ(result.verified_events, 2u);
        }
    }
}

TEST(ChainVerification, SignaturesAreCheckedWithTheStateKey) {
    const SigningKey key = key_with_seed(7);
    const SigningKey other_key = key_with_seed(8);
    // Seeds 7 and 8 give two distinct keys. Each case below changes event 2 of its own copy of the
    // signed chain.
    const std::vector<ChainEvent> signed_events = four_events(&key);
    struct Case {
        const char* name;
        void (*tamper)(ChainEvent&, const SigningKey& other);
    };
    const Case cases[] = {
        {"missing", [](ChainEvent& e, const SigningKey&) { e.signature.reset(); }},
        {"empty", [](ChainEvent& e, const SigningKey&) { e.signature = ""; }},
        {"not base64", [](ChainEvent& e, const SigningKey&) { e.signature = "!!not base64!!"; }},
        {"truncated", [](ChainEvent& e, const SigningKey&) { e.signature = e.signature->substr(0, 44); }},
        {"another key's", [](ChainEvent& e, const SigningKey& other) { e.signature = other.sign_base64(e.hash); }},
        {"made for another hash",
         [](ChainEvent& e, const SigningKey&) {
             // The message is changed only on a copy, so the real key signs a hash that event 2
             // does not have.
             ChainEvent copy = e;
             copy.message += ".";
             e.signature = key_with_seed(7).sign_base64(copy.compute_hash());
         }},
    };
    for (const Case& c : cases) {
        std::vector<ChainEvent> events = signed_events;
        c.tamper(events[2], other_key);
        ChainVerification with_key = chain_of(events).verify(&key);
        EXPECT_EQ(with_key.errors, std::vector<std::string>{message_for(events[2], "Signature verification failed")})
            << c.name;
        EXPECT_EQ(with_key.first_invalid_sequence, 2u) << c.name;
        // Each case yields exactly one error, at sequence 2, so three of the four events verify.
        EXPECT_EQ(with_key.verified_events, 3u) << c.name;
        // Without a key nothing is checked but hashes and links.
        EXPECT_TRUE(chain_of(events).verify().valid) << c.name;
    }
    // The untouched signed chain passes when a key is supplied, so the failures above come only
    // from the tampering.
    EXPECT_TRUE(chain_of(signed_events).verify(&key).valid);
}

TEST(ChainVerification, AHashOrLinkFailureIsReportedBeforeTheSignature) {
    const SigningKey key = key_with_seed(7);
    std::vector<ChainEvent> events = four_events(&key);
    events[1].message = "edited";
    // The event has both a wrong hash and no signature, yet only the hash problem is listed. Each
    // event gets at most one message, and hash and link checks come first.
    events[1].signature.reset();
    ChainVerification result = chain_of(events).verify(&key);
    EXPECT_EQ(result.errors, std::vector<std::string>{message_for(events[1], "Hash verification failed")});
}

TEST(ChainStats, CountsKindsByCamelCaseNameAndTakesFirstAndLastTimes) {
    std::vector<ChainEvent> events = linked_events(
        {EventType::AppStart, EventType::ScanStarted, EventType::ScanStarted, EventType::ScanStarted});
    ChainStats stats = chain_of(events).stats();
    EXPECT_EQ(stats.total_events, 4u);
    EXPECT_EQ(stats.first_event_time, events.front().timestamp);
    EXPECT_EQ(stats.last_event_time, events.back().timestamp);
    // Counts are keyed by the CamelCase name of the kind, unlike the lower-case forms used in
    // summaries and in stored files.
    EXPECT_EQ(stats.event_counts, (std::unordered_map<std::string, uint64_t>{{"ScanStarted", 3}, {"AppStart", 1}}));

    nlohmann::json written = nlohmann::json::parse(stats.to_json());
    EXPECT_EQ(written["event_counts"], (nlohmann::json{{"ScanStarted", 3}, {"AppStart", 1}}));
    // The nanosecond part is written with nine fractional digits.
    EXPECT_EQ(written["first_event_time"], "2026-01-14T10:00:00.000000500Z");
    EXPECT_EQ(written["last_event_time"], "2026-01-14T10:00:03.000000500Z");
}

TEST(EventSummary, ShortFormWithLowerCaseCamelNames) {
    ChainEvent event = linked_events({EventType::ScanCompleted}).front();
    event.severity = Severity::Warning;
    event.message = "Scan completed: 1 paths, 3 total files";
    event.data = nlohmann::json{{"compromised", true}};
    // Summaries lower-case the kind with no separator, so the kind appears as "scancompleted", not
    // the "scan_completed" used in stored files.
    EventSummary summary = EventSummary::from_event(event);
    EXPECT_EQ(summary.to_json(),
              R"({"id":"00000000-0000-4000-8000-000000000000","sequence":0,"timestamp":"2026-01-14T10:00:00.000000500Z",)"
              R"("event_type":"scancompleted","severity":"warning","message":"Scan completed: 1 paths, 3 total files",)"
              R"("has_signature":false,"data":{"compromised":true}})");
    // Absent data is written as null, and the member is still present.
    event.data.reset();
    EXPECT_TRUE(EventSummary::from_event(event).to_json().ends_with(R"("has_signature":false,"data":null})"));
}

TEST(EventSummary, HasSignatureTellsOnlyWhetherTheMemberIsPresent) {
    ChainEvent event = linked_events({EventType::ChainVerified}).front();
    // has_signature only reports whether the member is present: empty or unverifiable text still
    // counts as true.
    for (auto [signature, expected] : {std::pair<std::optional<std::string>, bool>{std::nullopt, false},
                                       {"", true},
                                       {"garbage", true}}) {
        event.signature = signature;
        EXPECT_EQ(EventSummary::from_event(event).has_signature, expected);
    }
}

TEST(EventSummary, SummarizesInTheOrderGiven) {
    std::vector<ChainEvent> events =
        linked_events({EventType::AppStart, EventType::SettingsChanged, EventType::SecurityAlert});
    // Summaries keep the order of the pointers given and never re-sort by sequence.
    std::vector<const ChainEvent*> newest_first = {&events[2], &events[1], &events[0]};
    std::vector<EventSummary> summaries = summarize_events(newest_first);
    ASSERT_EQ(summaries.size(), 3u);
    EXPECT_EQ(summaries[0].event_type, "securityalert");
    EXPECT_EQ(summaries[1].event_type, "settingschanged");
    EXPECT_EQ(summaries[2].event_type, "appstart");
    EXPECT_EQ(EventSummary::list_to_json({}), "[]");
    nlohmann::json list = nlohmann::json::parse(EventSummary::list_to_json(summaries));
    ASSERT_EQ(list.size(), 3u);
    // The first entry of the list is the newest event, sequence 2.
    EXPECT_EQ(list[0]["sequence"], 2);
}

}  // namespace
}  // namespace oh
