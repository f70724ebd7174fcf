// The records of the data files and replies: defaults, exact written layouts,
// reading rules and their failure texts, and the debug text of ProtectedPath.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/json/reader.h"
#include "core/records.h"

namespace oh {
namespace {

// Counts newlines plus one, so text with no trailing newline is counted by its last line too. The
// pretty settings below have 17 newlines, which gives 18.
size_t line_count(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1; }

// The pretty default settings, in declaration order rather than key byte order, with two-space
// indent and no trailing newline.
const char* const kDefaultSettingsPretty =
    "{\n"
    "  \"auto_scan\": false,\n"
    "  \"scan_interval_minutes\": 60,\n"
    "  \"notify_on_change\": true,\n"
    "  \"notify_on_scan_complete\": true,\n"
    "  \"exclude_patterns\": [\n"
    "    \"*.tmp\",\n"
    "    \"*.log\",\n"
    "    \"*.bak\",\n"
    "    \"node_modules\",\n"
    "    \".git\",\n"
    "    \"__pycache__\",\n"
    "    \"*.pyc\"\n"
    "  ],\n"
    "  \"hash_algorithm\": \"sha256\",\n"
    "  \"preserve_event_chain\": true,\n"
    "  \"max_event_history\": 10000\n"
    "}";

TEST(Settings, DefaultsWrittenInBothForms) {
    Settings defaults = Settings::defaults();
    EXPECT_EQ(defaults.to_json_pretty(), kDefaultSettingsPretty);
    EXPECT_EQ(line_count(defaults.to_json_pretty()), 18u);
    // The compact form has the same members in the same order with no spaces.
    EXPECT_EQ(defaults.to_json(),
              R"({"auto_scan":false,"scan_interval_minutes":60,"notify_on_change":true,"notify_on_scan_complete":true,)"
              R"("exclude_patterns":["*.tmp","*.log","*.bak","node_modules",".git","__pycache__","*.pyc"],)"
              R"("hash_algorithm":"sha256","preserve_event_chain":true,"max_event_history":10000})");
}

// Values at the top of each range, an empty pattern list and a hash name full of characters that
// need escaping. All must be written and read back unchanged, since nothing checks them.
TEST(Settings, RoundTripsAndKeepsUnvalidatedValues) {
    Settings odd;
    // 4294967295 is the u32 maximum; the line below uses the u64 maximum 18446744073709551615.
    odd.scan_interval_minutes = 4294967295u;
    odd.max_event_history = 18446744073709551615u;
    odd.hash_algorithm = "md5 \"or\" \\whatever\t";
    odd.exclude_patterns = {};
    std::string text = odd.to_json_pretty();
    // The empty list stays inline as [] in the pretty form, followed by the comma of the next
    // member.
    EXPECT_NE(text.find("\"exclude_patterns\": [],\n"), std::string::npos);
    auto back = Settings::from_json(text);
    ASSERT_TRUE(back) << back.error().display();
    EXPECT_EQ(*back, odd);
    // Writing the reread record gives the same bytes, so reading adds no changes.
    EXPECT_EQ(back->to_json_pretty(), text);
}

TEST(Settings, UnknownKeysAreReadPastAndDropped) {
    // Inserts two "theme" members, one holding a nested object, right after the opening brace,
    // ahead of the real members.
    std::string text = kDefaultSettingsPretty;
    // Only the record's own keys are refused when repeated.
    text.insert(1, "\n  \"theme\": {\"dark\": [true, null]},\n  \"theme\": 1,");
    auto read = Settings::from_json(text);
    ASSERT_TRUE(read) << read.error().display();
    // The unknown members leave no trace in what is written back.
    EXPECT_EQ(read->to_json_pretty(), kDefaultSettingsPretty);
}

// A missing member is only noticed once the closing brace is read, so the error points there and
// not where the member would have been.
TEST(Settings, PrettyFileMissingAMemberFailsAfterTheClosingBrace) {
    std::string text = kDefaultSettingsPretty;
    text.erase(text.find("  \"auto_scan\": false,\n"), 22);
    auto read = Settings::from_json(text);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().kind(), AppError::Kind::Serialization);
    EXPECT_EQ(read.error().message(), "missing field `auto_scan` at line 17 column 1");
}

// One bad input, read two ways. The text reader adds a line and column to its message; reading a
// parsed value gives the bare message.
struct SettingsCase {
    std::string name;
    std::string text;
    std::string from_text;   // the message read from text, with its position
    std::string from_value;  // the message read from the parsed text
};

// Lets googletest print a failing case by its name rather than by the bytes of the struct.
void PrintTo(const SettingsCase& c, std::ostream* os) { *os << c.name; }

class SettingsFailure : public testing::TestWithParam<SettingsCase> {};

TEST_P(SettingsFailure, FromTextAndFromValue) {
    const SettingsCase& c = GetParam();
    auto from_text = Settings::from_json(c.text);
    ASSERT_FALSE(from_text);
    EXPECT_EQ(from_text.error().message(), c.from_text);
    // The text must itself be valid JSON, so each failure here is one of the record's rules and
    // not of the syntax.
    auto value = json::parse_json(c.text);
    ASSERT_TRUE(value) << value.error().display();
    auto from_value = Settings::from_json_value(*value);
    ASSERT_FALSE(from_value);
    // from_json_value's error compares directly with a string and has no position, unlike
    // from_json's AppError.
    EXPECT_EQ(from_value.error(), c.from_value);
}

// The name generator uses each case's name field, so names must be unique and usable as test
// identifiers.
INSTANTIATE_TEST_SUITE_P(
    Records, SettingsFailure,
    testing::Values(
        SettingsCase{"page_keys", R"({"autoScan":true,"scanInterval":60,"excludePatterns":[]})",
                     "missing field `auto_scan` at line 1 column 56", "missing field `auto_scan`"},
        SettingsCase{"null", "null", "invalid type: null, expected struct Settings at line 1 column 4",
                     "invalid type: null, expected struct Settings"},
        SettingsCase{"empty_array", "[]", "invalid length 0, expected struct Settings with 8 elements at line 1 column 2",
                     "invalid length 0, expected struct Settings with 8 elements"},
        SettingsCase{"nine_elements", R"([false,60,true,true,[],"sha256",true,10000,1])",
                     "trailing characters at line 1 column 44", "invalid length 9, expected fewer elements in array"},
        SettingsCase{"u32_limit", R"({"scan_interval_minutes":4294967296})",
                     "invalid value: integer `4294967296`, expected u32 at line 1 column 35",
                     "invalid value: integer `4294967296`, expected u32"},
        SettingsCase{"u32_float", R"({"scan_interval_minutes":60.0})",
                     "invalid type: floating point `60.0`, expected u32 at line 1 column 29",
                     "invalid type: floating point `60.0`, expected u32"},
        SettingsCase{"u32_negative", R"({"scan_interval_minutes":-1})",
                     "invalid value: integer `-1`, expected u32 at line 1 column 27",
                     "invalid value: integer `-1`, expected u32"},
        SettingsCase{"u32_minus_zero", R"({"scan_interval_minutes":-0})",
                     "invalid type: floating point `-0.0`, expected u32 at line 1 column 27",
                     "invalid type: floating point `-0.0`, expected u32"},
        SettingsCase{"u32_string", R"({"scan_interval_minutes":"60"})",
                     "invalid type: string \"60\", expected u32 at line 1 column 29",
                     "invalid type: string \"60\", expected u32"},
        SettingsCase{"word_negative", R"({"max_event_history":-5})",
                     "invalid value: integer `-5`, expected u64 at line 1 column 23",
                     "invalid value: integer `-5`, expected u64"},
        SettingsCase{"patterns_integer", R"({"exclude_patterns":7})",
                     "invalid type: integer `7`, expected a sequence at line 1 column 21",
                     "invalid type: integer `7`, expected a sequence"},
        SettingsCase{"patterns_element", R"({"exclude_patterns":["a",1]})",
                     "invalid type: integer `1`, expected a string at line 1 column 26",
                     "invalid type: integer `1`, expected a string"},
        SettingsCase{"bool_from_integer", R"({"notify_on_change":1})",
                     "invalid type: integer `1`, expected a boolean at line 1 column 21",
                     "invalid type: integer `1`, expected a boolean"},
        // Text is read in stream order; a parsed object in byte order of its keys,
        // where auto_scan comes before exclude_patterns.
        SettingsCase{"first_wrong_member", R"({"exclude_patterns":7,"auto_scan":1})",
                     "invalid type: integer `7`, expected a sequence at line 1 column 21",
                     "invalid type: integer `1`, expected a boolean"},
        SettingsCase{"type_error_before_missing", R"({"hash_algorithm":null})",
                     "invalid type: null, expected a string at line 1 column 22",
                     "invalid type: null, expected a string"}),
    [](const testing::TestParamInfo<SettingsCase>& info) { return info.param.name; });

// These inputs fail only when the record is read from text. Duplicate keys, a trailing comma or
// broken syntax inside an unknown member are caught by the text reader itself, and display()
// prefixes "Serialization error: ". Empty text fails at column 0, and three bytes before the brace
// fail at column 1.
TEST(Settings, TextOnlyFailures) {
    struct Case {
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {R"({"auto_scan":true,"auto_scan":true})", "duplicate field `auto_scan` at line 1 column 29"},
        {R"({"auto_scan":false,})", "trailing comma at line 1 column 20"},
        {R"({"theme":[1,}, "auto_scan":true})", "expected value at line 1 column 13"},
        {"", "EOF while parsing a value at line 1 column 0"},
        {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
    };
    for (const auto& c : cases) {
        auto read = Settings::from_json(c.text);
        ASSERT_FALSE(read) << c.text;
        EXPECT_EQ(read.error().display(), "Serialization error: " + c.message);
    }
}

// Settings can also be read from an eight-element array with the members in declaration order. A
// value parsed by nlohmann from the compact text reads back to the defaults.
TEST(Settings, ReadsArrayFormAndParsedValues) {
    Settings defaults = Settings::defaults();
    const char* array_form =
        R"([false,60,true,true,["*.tmp","*.log","*.bak","node_modules",".git","__pycache__","*.pyc"],"sha256",true,10000])";
    auto from_text = Settings::from_json(array_form);
    ASSERT_TRUE(from_text) << from_text.error().display();
    EXPECT_EQ(*from_text, defaults);
    auto from_value = Settings::from_json_value(nlohmann::json::parse(defaults.to_json()));
    ASSERT_TRUE(from_value) << from_value.error();
    EXPECT_EQ(*from_value, defaults);
}

// ---- ProtectedPath -------------------------------------------------------------

ProtectedPath sample_path() {
    // added_at carries 123456700 nanoseconds, which needs nine written digits. last_scan is a
    // whole second and is written with no fraction at all.
    ProtectedPath path;
    path.id = "3f1c2b9a-0d4e-4c8a-9b7e-5a6d7c8e9f01";
    path.path = "/home/u/Data";
    path.added_at = DateTime::from_civil(2026, 1, 14, 10, 23, 45, 123456700);
    path.last_scan = DateTime::from_civil(2026, 1, 15, 8, 0, 0);
    path.file_count = 3;
    path.status = IntegrityStatus::Verified;
    path.merkle_root = "ab12";
    return path;
}

// The expected text of sample_path inside a list, indented one level. The five later members are
// absent and written as null. It has 13 newlines, so 14 lines.
const char* const kSamplePathPretty =
    "  {\n"
    "    \"id\": \"3f1c2b9a-0d4e-4c8a-9b7e-5a6d7c8e9f01\",\n"
    "    \"path\": \"/home/u/Data\",\n"
    "    \"added_at\": \"2026-01-14T10:23:45.123456700Z\",\n"
    "    \"last_scan\": \"2026-01-15T08:00:00Z\",\n"
    "    \"file_count\": 3,\n"
    "    \"status\": \"verified\",\n"
    "    \"merkle_root\": \"ab12\",\n"
    "    \"entries_digest\": null,\n"
    "    \"previous_entries_digest\": null,\n"
    "    \"baseline_only\": null,\n"
    "    \"last_scan_error\": null,\n"
    "    \"last_failed_scan\": null\n"
    "  }";

TEST(ProtectedPath, PrettyListsOfOneAndTwo) {
    ProtectedPath second;
    second.id = "b";
    second.path = "C:\\Work";
    // 5000000 nanoseconds are written as ".005". The fraction uses 3, 6 or 9 digits, the fewest
    // that hold the value, while sample_path's value needs nine. The members left unset are
    // written as null, 0 and "unknown".
    second.added_at = DateTime::from_civil(2026, 2, 1, 0, 0, 0, 5000000);

    std::string one = ProtectedPath::list_to_json_pretty({sample_path()});
    // A list of one is the record's lines between "[" and "]", each on its own line: 14 plus 2
    // gives 16.
    EXPECT_EQ(one, std::string("[\n") + kSamplePathPretty + "\n]");
    EXPECT_EQ(line_count(one), 16u);

    std::string two = ProtectedPath::list_to_json_pretty({sample_path(), second});
    EXPECT_EQ(two, std::string("[\n") + kSamplePathPretty + ",\n" +
                       "  {\n"
                       "    \"id\": \"b\",\n"
                       "    \"path\": \"C:\\\\Work\",\n"
                       "    \"added_at\": \"2026-02-01T00:00:00.005Z\",\n"
                       "    \"last_scan\": null,\n"
                       "    \"file_count\": 0,\n"
                       "    \"status\": \"unknown\",\n"
                       "    \"merkle_root\": null,\n"
                       "    \"entries_digest\": null,\n"
                       "    \"previous_entries_digest\": null,\n"
                       "    \"baseline_only\": null,\n"
                       "    \"last_scan_error\": null,\n"
                       "    \"last_failed_scan\": null\n"
                       "  }\n"
                       "]");
    // Two records of 14 lines each, with the comma at the end of the first record's last line,
    // plus the brackets: 30.
    EXPECT_EQ(line_count(two), 30u);

    auto back = ProtectedPath::list_from_json(two);
    ASSERT_TRUE(back) << back.error().display();
    EXPECT_EQ(*back, (std::vector<ProtectedPath>{sample_path(), second}));
}

TEST(ProtectedPath, EmptyListAndCompactForms) {
    EXPECT_EQ(ProtectedPath::list_to_json_pretty({}), "[]");
    EXPECT_EQ(ProtectedPath::list_to_json({}), "[]");
    // Spaces around and inside the brackets are accepted, and an empty list reads as an empty
    // vector.
    auto empty = ProtectedPath::list_from_json(" [ ] ");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
    EXPECT_EQ(sample_path().to_json(),
              R"({"id":"3f1c2b9a-0d4e-4c8a-9b7e-5a6d7c8e9f01","path":"/home/u/Data",)"
              R"("added_at":"2026-01-14T10:23:45.123456700Z","last_scan":"2026-01-15T08:00:00Z",)"
              R"("file_count":3,"status":"verified","merkle_root":"ab12",)"
              R"("entries_digest":null,"previous_entries_digest":null,"baseline_only":null,)"
              R"("last_scan_error":null,"last_failed_scan":null})");
    EXPECT_EQ(sample_path().to_json_pretty(),
              "{\n"
              "  \"id\": \"3f1c2b9a-0d4e-4c8a-9b7e-5a6d7c8e9f01\",\n"
              "  \"path\": \"/home/u/Data\",\n"
              "  \"added_at\": \"2026-01-14T10:23:45.123456700Z\",\n"
              "  \"last_scan\": \"2026-01-15T08:00:00Z\",\n"
              "  \"file_count\": 3,\n"
              "  \"status\": \"verified\",\n"
              "  \"merkle_root\": \"ab12\",\n"
              "  \"entries_digest\": null,\n"
              "  \"previous_entries_digest\": null,\n"
              "  \"baseline_only\": null,\n"
              "  \"last_scan_error\": null,\n"
              "  \"last_failed_scan\": null\n"
              "}");
}

// The members added after the first files were written: an object or an
// array written before them reads with all five absent, an array may hold any
// leading part of them, and all five round-trip.
TEST(ProtectedPath, MembersAddedLaterReadFromOldTextsAndRoundTrip) {
    // Sets all five later members. fmt_debug of this full record still equals that of sample_path,
    // so the debug text shows only the first seven members.
    ProtectedPath full = sample_path();
    full.entries_digest = std::string(64, 'd');
    full.previous_entries_digest = std::string(64, 'p');
    full.baseline_only = false;
    full.last_scan_error = "IO error: Too many open files (os error 24)";
    full.last_failed_scan = DateTime::from_civil(2026, 1, 16, 9, 30, 0);
    auto back = ProtectedPath::list_from_json(ProtectedPath::list_to_json_pretty({full}));
    ASSERT_TRUE(back) << back.error().display();
    EXPECT_EQ(*back, std::vector<ProtectedPath>{full});
    EXPECT_EQ(full.fmt_debug(), sample_path().fmt_debug()) << "the debug form is the one it was";

    // An old object with only the first seven members.
    const std::string old_object =
        R"([{"id":"i","path":"p","added_at":"2026-01-14T10:00:00Z","last_scan":null,"file_count":0,)"
        R"("status":"unknown","merkle_root":null}])";
    // The old array form has exactly seven elements.
    const std::string old_array = R"([["i","p","2026-01-14T10:00:00Z",null,0,"unknown",null]])";
    // Ten elements: the later members fill in by position, and the explicit null gives nullopt.
    const std::string partial_array = R"([["i","p","2026-01-14T10:00:00Z",null,0,"unknown",null,"dd",null,true]])";
    // Twelve elements, one for each member. The thirteen-element array read at the end is refused.
    const std::string whole_array =
        R"([["i","p","2026-01-14T10:00:00Z",null,0,"unknown",null,"dd","pp",true,"e","2026-01-16T09:30:00Z"]])";
    // Both old forms read with every later member left empty.
    for (const std::string& text : {old_object, old_array}) {
        auto read = ProtectedPath::list_from_json(text);
        ASSERT_TRUE(read) << text << ": " << read.error().display();
        EXPECT_FALSE(read->front().entries_digest || read->front().previous_entries_digest ||
                     read->front().baseline_only || read->front().last_scan_error ||
                     read->front().last_failed_scan)
            << text;
    }
    auto partial = ProtectedPath::list_from_json(partial_array);
    ASSERT_TRUE(partial) << partial.error().display();
    EXPECT_EQ(partial->front().entries_digest, "dd");
    EXPECT_EQ(partial->front().previous_entries_digest, std::nullopt);
    EXPECT_EQ(partial->front().baseline_only, true);
    EXPECT_EQ(partial->front().last_failed_scan, std::nullopt);
    auto whole = ProtectedPath::list_from_json(whole_array);
    ASSERT_TRUE(whole) << whole.error().display();
    EXPECT_EQ(whole->front().last_scan_error, "e");
    EXPECT_EQ(whole->front().last_failed_scan, DateTime::from_civil(2026, 1, 16, 9, 30, 0));
    auto too_long = ProtectedPath::list_from_json(
        R"([["i","p","2026-01-14T10:00:00Z",null,0,"unknown",null,null,null,null,null,null,null]])");
    EXPECT_FALSE(too_long);
}

// The tail the compact writer adds when all five later members are absent, including the closing
// brace.
const std::string kAbsentAdded =
    R"(,"entries_digest":null,"previous_entries_digest":null,"baseline_only":null,"last_scan_error":null,"last_failed_scan":null})";

// Status names are matched by case, and a status may also be written as a one-member object
// holding null. A null status fails as a syntax error. The object form may leave out last_scan and
// merkle_root but not file_count. added_at needs a full date and time, and a time with an offset
// is written back in UTC, so 12:00+02:00 becomes 10:00Z. The top level must be an array.
TEST(ProtectedPath, ReadingRules) {
    struct Case {
        std::string text;
        std::string result;  // the record written back compactly, or the failure
    };
    const std::string head = R"("id":"i","path":"p","added_at":"2026-01-14T12:00:00+02:00")";
    // The head as the compact writer puts it back: the time is moved to UTC and written with a Z.
    const std::string written_head = R"({"id":"i","path":"p","added_at":"2026-01-14T10:00:00Z",)";
    const Case cases[] = {
        {"[{" + head + R"(,"file_count":1,"status":"new_status"}])",
         "unknown variant `new_status`, expected one of `verified`, `compromised`, `unknown`, `scanning` at line 1 "
         "column 97"},
        {"[{" + head + R"(,"file_count":1,"status":"compromised"}])",
         written_head + R"("last_scan":null,"file_count":1,"status":"compromised","merkle_root":null)" + kAbsentAdded},
        {"[{" + head + R"(,"last_scan":null,"file_count":1,"status":{"compromised":null},"merkle_root":null}])",
         written_head + R"("last_scan":null,"file_count":1,"status":"compromised","merkle_root":null)" + kAbsentAdded},
        {"[{" + head + R"(,"file_count":1,"status":"Verified"}])",
         "unknown variant `Verified`, expected one of `verified`, `compromised`, `unknown`, `scanning` at line 1 "
         "column 95"},
        {"[{" + head + R"(,"file_count":1,"status":null}])", "expected value at line 1 column 86"},
        {"[{" + head + R"(,"status":"unknown"}])", "missing field `file_count` at line 1 column 80"},
        {R"([["i","p","2026-01-14T10:00:00Z",null,0,"unknown"]])",
         "invalid length 6, expected struct ProtectedPath with 7 elements at line 1 column 50"},
        {R"([["i","p","2026-01-14T10:00:00Z",null,0,"unknown",null]])",
         R"({"id":"i","path":"p","added_at":"2026-01-14T10:00:00Z","last_scan":null,"file_count":0,"status":"unknown","merkle_root":null)" + kAbsentAdded},
        {R"([{"id":"i","path":"p","added_at":"2026-01-14"}])", "premature end of input at line 1 column 45"},
        {R"([{"id":"i","path":"p","added_at":null}])",
         "invalid type: null, expected an RFC 3339 formatted date and time string at line 1 column 37"},
        {R"([{"id":"i","path":"p","added_at":"2026-01-14T10:00:00Z","last_scan":"2026-13-01T00:00:00Z"}])",
         "input is out of range at line 1 column 90"},
        {R"({"id":"i"})", "invalid type: map, expected a sequence at line 1 column 0"},
    };
    // A successful read is checked through its compact text, so one string covers every member,
    // defaults and the moved time included.
    for (const auto& c : cases) {
        auto read = ProtectedPath::list_from_json(c.text);
        if (read) {
            ASSERT_EQ(read->size(), 1u) << c.text;
            EXPECT_EQ(read->front().to_json(), c.result) << c.text;
        } else {
            EXPECT_EQ(read.error().message(), c.result) << c.text;
        }
    }
}

// In the debug text, strings are quoted with their backslashes escaped. Times are unquoted,
// optionals appear as Some(...) or None, and the status uses its capitalised debug name.
TEST(ProtectedPath, DebugTextOneLineAndMultiLine) {
    ProtectedPath path = sample_path();
    path.path = "C:\\Data";
    EXPECT_EQ(path.fmt_debug(),
              "ProtectedPath { id: \"3f1c2b9a-0d4e-4c8a-9b7e-5a6d7c8e9f01\", path: \"C:\\\\Data\", "
              "added_at: 2026-01-14T10:23:45.123456700Z, last_scan: Some(2026-01-15T08:00:00Z), file_count: 3, "
              "status: Verified, merkle_root: Some(\"ab12\") }");
    // The multi-line form indents members by four spaces. It opens a Some value over three lines,
    // with the inner value on its own deeper line and a trailing comma after every member.
    std::string multi = path.fmt_debug_multiline();
    EXPECT_EQ(multi,
              "ProtectedPath {\n"
              "    id: \"3f1c2b9a-0d4e-4c8a-9b7e-5a6d7c8e9f01\",\n"
              "    path: \"C:\\\\Data\",\n"
              "    added_at: 2026-01-14T10:23:45.123456700Z,\n"
              "    last_scan: Some(\n"
              "        2026-01-15T08:00:00Z,\n"
              "    ),\n"
              "    file_count: 3,\n"
              "    status: Verified,\n"
              "    merkle_root: Some(\n"
              "        \"ab12\",\n"
              "    ),\n"
              "}");
    EXPECT_EQ(line_count(multi), 13u);

    // Each optional that becomes None shrinks from three lines to one, so the 13 lines drop to 9.
    path.last_scan.reset();
    path.merkle_root.reset();
    path.status = IntegrityStatus::Compromised;
    multi = path.fmt_debug_multiline();
    EXPECT_EQ(line_count(multi), 9u);
    EXPECT_NE(multi.find("\n    last_scan: None,\n"), std::string::npos);
    EXPECT_NE(multi.find("\n    status: Compromised,\n    merkle_root: None,\n}"), std::string::npos);
}

// ---- FileEntry and the status names -------------------------------------------

TEST(FileEntry, ManifestListRoundTrip) {
    // The quotes in the path must be escaped. The size is the u64 maximum, and 120000000
    // nanoseconds are written as ".120".
    FileEntry entry;
    entry.path = "/d/a \"b\".txt";
    entry.relative_path = "a \"b\".txt";
    entry.hash = std::string(64, 'e');
    entry.size = 18446744073709551615u;
    entry.modified = DateTime::from_civil(2026, 1, 14, 10, 23, 45, 120000000);
    entry.status = FileStatus::Deleted;
    std::string text = FileEntry::list_to_json_pretty({entry});
    EXPECT_EQ(text,
              "[\n"
              "  {\n"
              "    \"path\": \"/d/a \\\"b\\\".txt\",\n"
              "    \"relative_path\": \"a \\\"b\\\".txt\",\n"
              "    \"hash\": \"" + std::string(64, 'e') + "\",\n"
              "    \"size\": 18446744073709551615,\n"
              "    \"modified\": \"2026-01-14T10:23:45.120Z\",\n"
              "    \"status\": \"deleted\"\n"
              "  }\n"
              "]");
    auto back = FileEntry::list_from_json(text);
    ASSERT_TRUE(back) << back.error().display();
    EXPECT_EQ(*back, std::vector<FileEntry>{entry});
    EXPECT_EQ(FileEntry::list_to_json_pretty({}), "[]");

    // The six-element array form. An unknown status is refused, and the message lists the five
    // file status names.
    auto bad_status = FileEntry::list_from_json(
        R"([["p","r","h",1,"2026-01-14T10:00:00Z","gone"]])");
    ASSERT_FALSE(bad_status);
    EXPECT_EQ(bad_status.error().message(),
              "unknown variant `gone`, expected one of `verified`, `modified`, `new`, `deleted`, `unknown` at line 1 "
              "column 45");
    // A negative size fails at column 16, the last character of "-1".
    auto bad_size = FileEntry::list_from_json(R"([["p","r","h",-1,"2026-01-14T10:00:00Z","new"]])");
    ASSERT_FALSE(bad_size);
    EXPECT_EQ(bad_size.error().message(), "invalid value: integer `-1`, expected u64 at line 1 column 16");
}

// raw_path is written after status, and only on the entry that has one. Unlike ProtectedPath's
// later members, an unset raw_path is left out instead of written as null.
TEST(FileEntry, TheRealNameOfANameThatIsNotUtf8IsAnExtraMemberOfThatEntryAlone) {
    FileEntry entry;
    entry.path = "/d/a\xEF\xBF\xBD.txt";
    entry.relative_path = "a\xEF\xBF\xBD.txt";
    entry.hash = "h";
    entry.raw_path = "/d/a%FF.txt";
    FileEntry plain = entry;
    plain.raw_path.reset();
    const std::string text = FileEntry::list_to_json_pretty({entry, plain});
    EXPECT_NE(text.find("    \"status\": \"unknown\",\n    \"raw_path\": \"/d/a%FF.txt\"\n  },"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("raw_path"), text.rfind("raw_path")) << "only the entry that needs it carries it";
    auto back = FileEntry::list_from_json(text);
    ASSERT_TRUE(back) << back.error().display();
    EXPECT_EQ(*back, (std::vector<FileEntry>{entry, plain}));

    // The array form keeps its six elements; a seventh is one too many.
    EXPECT_TRUE(FileEntry::list_from_json(R"([["p","r","h",1,"2026-01-14T10:00:00Z","new"]])"));
    // The text reader stops after six elements and reports the seventh as trailing characters.
    auto seven = FileEntry::list_from_json(R"([["p","r","h",1,"2026-01-14T10:00:00Z","new","x"]])");
    ASSERT_FALSE(seven);
    EXPECT_EQ(seven.error().message(), "trailing characters at line 1 column 46");
}

// write_list_pretty hands the text to the callback in pieces, each returning Result<void>. The
// pieces joined in order must equal list_to_json_pretty, and 3000 entries make at least three
// pieces.
TEST(FileEntry, StreamedManifestTextIsTheWholeText) {
    std::vector<FileEntry> entries(3000);
    for (size_t i = 0; i < entries.size(); ++i) {
        entries[i].path = "/d/file" + std::to_string(i);
        entries[i].relative_path = "file" + std::to_string(i);
        entries[i].hash = std::string(64, 'a');
    }
    std::string streamed;
    size_t pieces = 0;
    auto written = FileEntry::write_list_pretty(entries, [&](std::string_view piece) -> Result<void> {
        streamed += piece;
        ++pieces;
        return {};
    });
    ASSERT_TRUE(written);
    EXPECT_EQ(streamed, FileEntry::list_to_json_pretty(entries));
    EXPECT_GT(pieces, 2u);
}

// The JSON names are lowercase and the debug names capitalised. The from_name functions accept
// only the JSON names, by exact case.
TEST(StatusNames, JsonAndDebugNames) {
    const std::pair<IntegrityStatus, std::pair<const char*, const char*>> integrity[] = {
        {IntegrityStatus::Verified, {"verified", "Verified"}},
        {IntegrityStatus::Compromised, {"compromised", "Compromised"}},
        {IntegrityStatus::Unknown, {"unknown", "Unknown"}},
        {IntegrityStatus::Scanning, {"scanning", "Scanning"}},
    };
    for (const auto& [status, names] : integrity) {
        EXPECT_EQ(json_name(status), names.first);
        EXPECT_EQ(debug_name(status), names.second);
        EXPECT_EQ(integrity_status_from_name(names.first), status);
    }
    EXPECT_FALSE(integrity_status_from_name("Verified"));
    for (auto [status, name] : {std::pair{FileStatus::Verified, "verified"}, std::pair{FileStatus::Modified, "modified"},
                                std::pair{FileStatus::New, "new"}, std::pair{FileStatus::Deleted, "deleted"},
                                std::pair{FileStatus::Unknown, "unknown"}}) {
        EXPECT_EQ(json_name(status), name);
        EXPECT_EQ(file_status_from_name(name), status);
    }
    EXPECT_FALSE(file_status_from_name("NEW"));
}

}  // namespace
}  // namespace oh
