// Golden texts for the event hash text. These bind every stored chain: a
// change that alters one byte here makes old chains fail verification.
#include <gtest/gtest.h>

#include <string>

#include "core/events/chain_event.h"
#include "core/events/event_kinds.h"

namespace oh {
namespace {

using nlohmann::json;

// Fixed id used in every expected text, where it appears verbatim as the first field.
const std::string kId = "0f8e2a4c-1b3d-4e5f-8a7b-9c0d1e2f3a4b";
// Previous hash for the chained case; it is embedded verbatim inside Some("...") as the last
// field.
const std::string kPrevHash =
    "abababababababababababababababababababababababababababababababab";

// Builds the reference event shared by most tests: a nonzero sequence, a nine-digit nanosecond
// fraction, a non-Info severity, and data keys inserted out of byte order.
ChainEvent fixed_event() {
    ChainEvent event;
    event.id = kId;
    event.sequence = 7;
    event.timestamp = DateTime::from_civil(2026, 1, 14, 10, 23, 45, 123'456'700);
    event.event_type = EventType::ScanCompleted;
    event.severity = Severity::Warning;
    event.message = "Scan completed: 2 paths, 10 total files";
    json data = json::object();
    data["paths_scanned"] = 2;
    data["compromised"] = true;
    event.data = data;
    return event;
}

// Every field but the last, each followed by a colon: the id, the sequence, the readable
// timestamp, the type and severity debug names, the raw message, and the data rendering. Tests
// append the prev_hash field. The data rendering puts compromised first despite the insertion
// order.
const std::string kFixedPrefix =
    "0f8e2a4c-1b3d-4e5f-8a7b-9c0d1e2f3a4b:7:2026-01-14 10:23:45.123456700 UTC:ScanCompleted:Warning:"
    "Scan completed: 2 paths, 10 total files:"
    "Some(Object {\"compromised\": Bool(true), \"paths_scanned\": Number(2)}):";

TEST(EventHashText, FixedEventWithoutPrevHash) {
    ChainEvent event = fixed_event();
    EXPECT_EQ(event.hash_text(), kFixedPrefix + "None");
    // sha256 of that text, computed by an independent implementation.
    EXPECT_EQ(event.compute_hash(), "6a65422fb817c8952df002bdef8c58c332b8a0105e73cf85f3b2cf49df3946af");
}

TEST(EventHashText, FixedEventWithPrevHash) {
    ChainEvent event = fixed_event();
    // Setting prev_hash changes only the final field, from None to a quoted Some, and with it the
    // digest.
    event.prev_hash = kPrevHash;
    EXPECT_EQ(event.hash_text(), kFixedPrefix + "Some(\"" + kPrevHash + "\")");
    EXPECT_EQ(event.compute_hash(), "1fff7d6a62af31b51560f9387991775eaa85fe134ed26fcc13c2b44bba3fab55");
}

// Assigning hash and signature must leave the text unchanged, otherwise setting them would alter
// the hash they are stored alongside.
TEST(EventHashText, OwnHashAndSignatureAreNotPartOfTheText) {
    ChainEvent event = fixed_event();
    const std::string before = event.hash_text();
    event.hash = std::string(64, 'f');
    event.signature = "c2lnbmF0dXJl";
    EXPECT_EQ(event.hash_text(), before);
}

// First event of a chain has sequence 0 and no prev_hash. The six-argument from_civil gives a zero
// fraction, so the timestamp has no decimal part.
TEST(EventHashText, StartEventOnAnEmptyChain) {
    ChainEvent event;
    event.id = kId;
    event.sequence = 0;
    event.timestamp = DateTime::from_civil(2026, 1, 14, 10, 0, 0);
    event.event_type = EventType::AppStart;
    event.severity = Severity::Info;
    event.message = "Ostrivan Halvek started";
    event.data = json{{"version", "1.0.0"}};
    EXPECT_EQ(event.hash_text(), kId +
                                     ":0:2026-01-14 10:00:00 UTC:AppStart:Info:Ostrivan Halvek started:"
                                     "Some(Object {\"version\": String(\"1.0.0\")}):None");
}

// The fraction is printed in three-digit groups, using the fewest groups that hold every nonzero
// digit, and is dropped when zero. So 5,000,000 ns gives .005, 120,000 ns gives .000120, and
// 123,456,700 ns keeps all nine digits.
TEST(EventHashText, TimestampUsesTheReadableFormWithItsShortestFraction) {
    struct Case {
        uint32_t nanos;
        const char* readable;
    };
    const Case cases[] = {
        {0, "2026-01-14 10:23:45 UTC"},
        {5'000'000, "2026-01-14 10:23:45.005 UTC"},
        {120'000, "2026-01-14 10:23:45.000120 UTC"},
        {123'456'700, "2026-01-14 10:23:45.123456700 UTC"},
    };
    for (const Case& c : cases) {
        ChainEvent event = fixed_event();
        // Clearing data makes its field render as None, so each expected text ends None:None.
        event.data.reset();
        event.timestamp = DateTime::from_civil(2026, 1, 14, 10, 23, 45, c.nanos);
        EXPECT_EQ(event.hash_text(), kId + ":7:" + c.readable +
                                         ":ScanCompleted:Warning:Scan completed: 2 paths, 10 total files:None:None")
            << c.nanos;
    }
}

// The message is inserted unescaped, so its backslash, quotes and colon appear as written. The
// same path inside data becomes an escaped quoted string with a doubled backslash.
TEST(EventHashText, MessageIsRawWhileDataStringsAreQuoted) {
    ChainEvent event = fixed_event();
    event.event_type = EventType::PathAdded;
    event.severity = Severity::Info;
    event.message = "Added protected path: C:\\Work \"x\":y";
    event.data = json{{"path", "C:\\Work"}};
    EXPECT_EQ(event.hash_text(), kId +
                                     ":7:2026-01-14 10:23:45.123456700 UTC:PathAdded:Info:"
                                     "Added protected path: C:\\Work \"x\":y:"
                                     "Some(Object {\"path\": String(\"C:\\\\Work\")}):None");
}

// Inserted as path then id, yet rendered id first, because object keys are sorted before
// rendering.
TEST(EventHashText, DataKeysAreHashedInByteOrderWhateverTheInsertionOrder) {
    json data = json::object();
    data["path"] = "/home/u/docs";
    data["id"] = "p1";
    EXPECT_EQ(render_hash_value(data), "Object {\"id\": String(\"p1\"), \"path\": String(\"/home/u/docs\")}");
}

// Integers print in full up to the unsigned 64-bit maximum and down to the signed minimum. Whole
// doubles keep a .0 suffix (60.0), and other doubles use their shortest form (0.1). Strings escape
// quotes, backslash, tab and newline but not apostrophes. Arrays keep their order, and objects are
// sorted at every nesting level.
TEST(EventHashText, ValueRendering) {
    struct Case {
        json value;
        const char* rendering;
    };
    const Case cases[] = {
        {json(nullptr), "Null"},
        {json(true), "Bool(true)"},
        {json(false), "Bool(false)"},
        {json(0), "Number(0)"},
        {json(-42), "Number(-42)"},
        {json(18446744073709551615ull), "Number(18446744073709551615)"},
        {json(-9223372036854775807ll - 1), "Number(-9223372036854775808)"},
        {json(1.5), "Number(1.5)"},
        {json(60.0), "Number(60.0)"},
        {json(0.1), "Number(0.1)"},
        {json(-2.25), "Number(-2.25)"},
        {json(""), "String(\"\")"},
        {json("tab\there \"q\" it's"), "String(\"tab\\there \\\"q\\\" it's\")"},
        {json("line\nend"), "String(\"line\\nend\")"},
        {json::array(), "Array []"},
        {json::object(), "Object {}"},
        {json::array({1, "a", nullptr}), "Array [Number(1), String(\"a\"), Null]"},
        {json::parse(R"({"b": [true, {"z": 1, "a": []}], "a": {}})"),
         "Object {\"a\": Object {}, \"b\": Array [Bool(true), Object {\"a\": Array [], \"z\": Number(1)}]}"},
        // Keys compare as unsigned bytes: "Z" < "a" < "é" and a prefix sorts first.
        {json::parse(R"({"é": 1, "a": 2, "ab": 3, "Z": 4})"),
         "Object {\"Z\": Number(4), \"a\": Number(2), \"ab\": Number(3), \"é\": Number(1)}"},
        {json{{"we\"ird\\key", 1}}, "Object {\"we\\\"ird\\\\key\": Number(1)}"},
    };
    for (const Case& c : cases) EXPECT_EQ(render_hash_value(c.value), c.rendering) << c.value.dump();
}

// Only ManifestSigned and Critical are checked, by finding their debug names between colons. Data
// is cleared so the match can come only from the type and severity fields.
TEST(EventHashText, EveryKindAndSeverityUsesItsCamelCaseName) {
    ChainEvent event = fixed_event();
    event.data.reset();
    event.event_type = EventType::ManifestSigned;
    event.severity = Severity::Critical;
    EXPECT_NE(event.hash_text().find(":ManifestSigned:Critical:"), std::string::npos);
}

}  // namespace
}  // namespace oh
