// Typed reading through one description, from JSON text and from a parsed value:
// the same failure message from both sources, placed only when read from text.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/json/typed.h"
#include "core/records.h"

namespace oh::json {
namespace {

// The record every test here reads. Each member uses a different field kind, and the defaulted
// comparison lets a whole read record be checked against an expected one in one step.
struct Sample {
    std::string name;
    uint32_t count = 0;
    std::optional<DateTime> when;
    IntegrityStatus status = IntegrityStatus::Unknown;
    std::optional<nlohmann::json> data;
    std::vector<std::string> tags;
    bool flag = false;

    friend bool operator==(const Sample&, const Sample&) = default;
};

// This order is the order of the "expected one of" list in unknown-variant messages. The text
// forms are the lowercase names shown there, so "Verified" with a capital is reported as unknown.
constexpr std::array<IntegrityStatus, 4> statuses = {IntegrityStatus::Verified, IntegrityStatus::Compromised,
                                                      IntegrityStatus::Unknown, IntegrityStatus::Scanning};

// Declaration order fixes the element order of the array form, the key order of written text, and
// which missing member is named first. With name present and count absent, count is reported even
// though status, tags and flag are absent too.
constexpr Field sample_fields[] = {
    field<&Sample::name, String>("name"),
    field<&Sample::count, U32>("count"),
    field<&Sample::when, Optional<Time>>("when"),
    field<&Sample::status, Enum<IntegrityStatus, statuses>>("status"),
    field<&Sample::data, Optional<Free>>("data"),
    field<&Sample::tags, StringList>("tags"),
    field<&Sample::flag, Bool>("flag"),
};
// The messages use this name, as in "expected struct Sample with 7 elements", where seven is the
// number of fields.
constexpr Record<Sample> sample_record{"struct Sample", sample_fields};

// One failing input, with the messages that text and a parsed value must give for it.
struct Case {
    std::string name;
    std::string text;
    std::string message;
    std::string position;       // " at line L column C" when read from text
    std::string value_message = {};  // from a parsed value, when it differs
};

// Lets gtest print a failing case by its name rather than by its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// An error read from text carries a position, and display() appends it after the message, so the
// expectation joins the two.
void expect_text_failure(const Case& c) {
    auto read = record_from_text(c.text, sample_record);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().display(), c.message + c.position);
}

// Cases that a parsed value can also hold: the same message from both sources.
class BothSources : public testing::TestWithParam<Case> {};
// Cases that only text can hold (repeated keys, malformed syntax).
class TextOnly : public testing::TestWithParam<Case> {};

TEST_P(TextOnly, FromText) { expect_text_failure(GetParam()); }
// Both suites share the text check; only BothSources also reads through a parsed value.
TEST_P(BothSources, FromText) { expect_text_failure(GetParam()); }

// The text must first parse as plain JSON. The record error read from the value then has no
// position, and for an array that is too long its wording differs, as value_message gives it.
TEST_P(BothSources, FromParsedValue) {
    const Case& c = GetParam();
    auto value = parse_json(c.text);
    ASSERT_TRUE(value) << value.error().display();
    auto read = record_from_value(*value, sample_record);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().display(), c.value_message.empty() ? c.message : c.value_message);
}

// The column is that of the last character read when the error is found, counted from 1. For
// "null" it is 4, the final 'l'; for {"count":-1} it is 11, the digit 1.
std::string at(int column) { return " at line 1 column " + std::to_string(column); }

// 4294967296 is one past the largest u32. 6e1 and any whole number beyond 64 bits are read as
// floats. From text, an eighth array element is reported as trailing characters after the seventh.
// A variant is a string, or an object with one member whose value is null; every other shape gives
// "expected value".
INSTANTIATE_TEST_SUITE_P(
    Failures, BothSources,
    testing::Values(
        Case{"not_a_record", "null", "invalid type: null, expected struct Sample", at(4)},
        Case{"string_record", "\"a\\nb\"", "invalid type: string \"a\\nb\", expected struct Sample", at(6)},
        Case{"number_record", "-3", "invalid type: integer `-3`, expected struct Sample", at(2)},
        Case{"missing_first", "{\"count\":1}", "missing field `name`", at(11)},
        Case{"missing_in_declaration_order", "{\"name\":\"a\",\"zzz\":1}", "missing field `count`", at(20)},
        Case{"too_few_elements", "[\"a\",1]", "invalid length 2, expected struct Sample with 7 elements", at(7)},
        Case{"too_many_elements", "[\"a\",1,null,\"unknown\",null,[],true,5]", "trailing characters", at(36),
             "invalid length 8, expected fewer elements in array"},
        Case{"string_type", "{\"name\":5}", "invalid type: integer `5`, expected a string", at(9)},
        Case{"bool_type", "{\"flag\":\"yes\"}", "invalid type: string \"yes\", expected a boolean", at(13)},
        Case{"u32_too_large", "{\"count\":4294967296}", "invalid value: integer `4294967296`, expected u32", at(19)},
        Case{"u32_negative", "{\"count\":-1}", "invalid value: integer `-1`, expected u32", at(11)},
        Case{"u32_float", "{\"count\":60.0}", "invalid type: floating point `60.0`, expected u32", at(13)},
        Case{"u32_exponent", "{\"count\":6e1}", "invalid type: floating point `60.0`, expected u32", at(12)},
        Case{"u32_beyond_64_bits", "{\"count\":18446744073709551616}",
             "invalid type: floating point `1.8446744073709552e19`, expected u32", at(29)},
        Case{"u32_array", "{\"count\":[1]}", "invalid type: sequence, expected u32", at(9)},
        Case{"list_type", "{\"tags\":7}", "invalid type: integer `7`, expected a sequence", at(9)},
        Case{"list_map", "{\"tags\":{}}", "invalid type: map, expected a sequence", at(8)},
        Case{"list_element", "{\"tags\":[\"a\",true]}", "invalid type: boolean `true`, expected a string", at(17)},
        Case{"time_type", "{\"name\":\"a\",\"count\":1,\"when\":5}",
             "invalid type: integer `5`, expected an RFC 3339 formatted date and time string", at(30)},
        Case{"time_text", "{\"when\":\"2026-01-14\"}", "premature end of input", at(20)},
        Case{"unknown_variant", "{\"status\":\"Verified\"}",
             "unknown variant `Verified`, expected one of `verified`, `compromised`, `unknown`, `scanning`", at(20)},
        Case{"unknown_variant_object", "{\"status\":{\"bogus\":null}}",
             "unknown variant `bogus`, expected one of `verified`, `compromised`, `unknown`, `scanning`", at(18)},
        Case{"variant_not_unit", "{\"status\":{\"compromised\":1}}", "invalid type: integer `1`, expected unit",
             at(26)},
        Case{"variant_second_member", "{\"status\":{\"compromised\":null,\"x\":1}}", "expected value", at(29)},
        Case{"variant_empty_object", "{\"status\":{}}", "expected value", at(12)},
        Case{"variant_null", "{\"status\":null}", "expected value", at(11)},
        Case{"variant_number", "{\"status\":5}", "expected value", at(11)}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// Repeated keys and syntax errors can only be met in text. The first duplicate is placed at the
// repeated key's closing quote, column 18. The value of an unknown key is skipped but still
// syntax-checked, so a malformed or badly escaped one fails the read.
INSTANTIATE_TEST_SUITE_P(
    Failures, TextOnly,
    testing::Values(
        Case{"duplicate_known_key", "{\"name\":\"a\",\"name\":\"a\"}", "duplicate field `name`", at(18)},
        Case{"duplicate_placed_after_space", "{\"flag\":true,\"flag\" :true}", "duplicate field `flag`", at(20)},
        Case{"trailing_comma_elements", "[\"a\",1,null,\"unknown\",null,[],true,]", "trailing comma", at(36)},
        Case{"variant_number_key", "{\"status\":{5:null}}", "invalid type: integer `5`, expected variant identifier",
             at(12)},
        Case{"unknown_key_malformed", "{\"theme\":[1,}", "expected value", at(13)},
        Case{"unknown_key_bad_string", "{\"theme\":\"\\q\"}", "invalid escape", at(12)},
        Case{"trailing_comma_member", "{\"name\":\"a\",}", "trailing comma", at(13)},
        Case{"eof_in_record", "{\"name\":\"a\"", "EOF while parsing an object", at(11)},
        Case{"eof_at_value", "{\"name\":", "EOF while parsing a value", at(8)}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// 4294967295 is the largest u32 and must read. The data object is written with b before a.
const char* const kFull =
    R"({"name":"n","count":4294967295,"when":null,"status":"scanning","data":{"b":[1,2],"a":"x"},"tags":["t"],"flag":true})";

// Both forms from both sources must give the same record. data still compares equal although its
// keys come in another order, because nlohmann::json object equality does not depend on key order.
// In the array form, status is an object whose single key is the variant name with a null value.
TEST(TypedReading, ReadsBothFormsFromBothSources) {
    Sample expected{"n", 4294967295u, std::nullopt, IntegrityStatus::Scanning,
                    nlohmann::json{{"a", "x"}, {"b", {1, 2}}}, {"t"}, true};
    auto from_text = record_from_text(kFull, sample_record);
    ASSERT_TRUE(from_text) << from_text.error().display();
    EXPECT_EQ(*from_text, expected);
    auto from_value = record_from_value(*parse_json(kFull), sample_record);
    ASSERT_TRUE(from_value) << from_value.error().display();
    EXPECT_EQ(*from_value, expected);

    const char* array_form = R"(["n",4294967295,null,{"scanning":null},{"a":"x","b":[1,2]},["t"],true])";
    auto array_text = record_from_text(array_form, sample_record);
    ASSERT_TRUE(array_text) << array_text.error().display();
    EXPECT_EQ(*array_text, expected);
    auto array_value = record_from_value(*parse_json(array_form), sample_record);
    ASSERT_TRUE(array_value) << array_value.error().display();
    EXPECT_EQ(*array_value, expected);
}

// A missing optional member and an explicit null read the same. Writing back always spells both
// out as null, in declaration order.
TEST(TypedReading, OptionalMembersAbsentWhenMissingOrNull) {
    for (const char* text : {R"({"name":"n","count":1,"status":"verified","tags":[],"flag":false})",
                             R"({"name":"n","count":1,"when":null,"status":"verified","data":null,"tags":[],"flag":false})"}) {
        auto read = record_from_text(text, sample_record);
        ASSERT_TRUE(read) << read.error().display();
        EXPECT_FALSE(read->when);
        EXPECT_FALSE(read->data);
        EXPECT_EQ(record_to_text(sample_record, *read, Style::Compact),
                  R"({"name":"n","count":1,"when":null,"status":"verified","data":null,"tags":[],"flag":false})");
    }
}

TEST(TypedReading, SkipsUnknownValuesOfAnyDepth) {
    // The skipped member nests 100000 arrays and still does not hit the nesting limit; the read
    // going on to fail at status shows this. Only the start of the message is compared.
    std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
    std::string text = R"({"skipped":)" + deep + R"(,"name":"n","count":1,"status":"new_name_is_unknown"})";
    auto read = record_from_text(text, sample_record);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().message.substr(0, 33), "unknown variant `new_name_is_unkn");
}

TEST(TypedReading, NestingLimitCountsRecordsAndFreeValues) {
    // The record itself is level 1, so its data may nest 126 more levels.
    auto with_data_depth = [](int depth) {
        return R"({"name":"n","count":1,"data":)" + std::string(depth, '[') + std::string(depth, ']') +
               R"(,"status":"new"})";
    };
    // Both reads fail, so the two depths are told apart by their message. The unknown-variant
    // error shows that data was read and status was reached.
    auto ok = record_from_text(with_data_depth(126), sample_record);
    ASSERT_FALSE(ok);  // "new" is no IntegrityStatus: only reached once data was read
    EXPECT_EQ(ok.error().message.rfind("unknown variant", 0), 0u);
    auto too_deep = record_from_text(with_data_depth(127), sample_record);
    ASSERT_FALSE(too_deep);
    EXPECT_EQ(too_deep.error().message, "recursion limit exceeded");
}

// A list of records read from text. Errors in later elements count lines across newlines, and
// trailing text after the list is placed at its first character.
TEST(TypedReading, ListsFromText) {
    auto empty = list_from_text("[]", sample_record);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());

    auto not_list = list_from_text("{}", sample_record);
    ASSERT_FALSE(not_list);
    // A map where the list is expected is placed at column 0.
    EXPECT_EQ(not_list.error().display(), "invalid type: map, expected a sequence at line 1 column 0");

    auto second_fails = list_from_text(std::string("[") + kFull + ",\n {\"name\":1}]", sample_record);
    ASSERT_FALSE(second_fails);
    EXPECT_EQ(second_fails.error().display(), "invalid type: integer `1`, expected a string at line 2 column 10");

    auto trailing = list_from_text("[] x", sample_record);
    ASSERT_FALSE(trailing);
    EXPECT_EQ(trailing.error().display(), "trailing characters at line 1 column 4");
}

TEST(TypedReading, ValueObjectsReportTheFirstBadKeyInByteOrder) {
    // From text the stream order decides; a parsed object is visited in key order.
    const char* text = R"({"tags":7,"flag":1})";
    auto from_text = record_from_text(text, sample_record);
    ASSERT_FALSE(from_text);
    EXPECT_EQ(from_text.error().display(), "invalid type: integer `7`, expected a sequence at line 1 column 9");
    auto from_value = record_from_value(*parse_json(text), sample_record);
    ASSERT_FALSE(from_value);
    // The value reader goes through keys in sorted order, so "flag" fails before "tags", and its
    // error has no position.
    EXPECT_EQ(from_value.error().display(), "invalid type: integer `1`, expected a boolean");
}

// Members appended after texts were written: always written (null when
// absent), and in the array form elements that may be left off the end, from
// text and from a parsed value alike; the first members still may not.
struct Grown {
    std::string name;
    std::optional<std::string> added;
    std::optional<bool> later;

    friend bool operator==(const Grown&, const Grown&) = default;
};
// Only name is required. Appended fields do not count toward the required element count, which is
// why an empty array is reported as "with 1 elements".
constexpr Field grown_fields[] = {
    field<&Grown::name, String>("name"),
    field<&Grown::added, Appended<String>>("added"),
    field<&Grown::later, Appended<Bool>>("later"),
};
constexpr Record<Grown> grown_record{"struct Grown", grown_fields};

TEST(Typed, AppendedMembersAreWrittenAsNullAndMayBeLeftOffAnArray) {
    EXPECT_EQ(record_to_text(grown_record, Grown{"n", std::nullopt, std::nullopt}, Style::Compact),
              R"({"name":"n","added":null,"later":null})");
    struct Read {
        std::string text;
        Grown expected;
    };
    const Read reads[] = {
        {R"({"name":"n"})", {"n", std::nullopt, std::nullopt}},
        {R"(["n"])", {"n", std::nullopt, std::nullopt}},
        {R"(["n","a"])", {"n", "a", std::nullopt}},
        {R"(["n",null,true])", {"n", std::nullopt, true}},
        {R"({"later":false,"name":"n","added":"a"})", {"n", "a", false}},
    };
    for (const Read& r : reads) {
        SCOPED_TRACE(r.text);
        auto from_text = record_from_text(r.text, grown_record);
        ASSERT_TRUE(from_text) << from_text.error().display();
        EXPECT_EQ(*from_text, r.expected);
        auto value = parse_json(r.text);
        ASSERT_TRUE(value);
        auto from_value = record_from_value(*value, grown_record);
        ASSERT_TRUE(from_value) << from_value.error().display();
        EXPECT_EQ(*from_value, r.expected);
    }
    // An empty array lacks name, and a fourth element beyond the three declared fails from both
    // sources.
    auto empty = record_from_text("[]", grown_record);
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().display(), "invalid length 0, expected struct Grown with 1 elements" + at(2));
    auto value = parse_json("[]");
    auto empty_value = record_from_value(*value, grown_record);
    ASSERT_FALSE(empty_value);
    EXPECT_EQ(empty_value.error().display(), "invalid length 0, expected struct Grown with 1 elements");
    EXPECT_FALSE(record_from_text(R"(["n",null,true,1])", grown_record));
    EXPECT_FALSE(record_from_value(*parse_json(R"(["n",null,true,1])"), grown_record));
}

}  // namespace
}  // namespace oh::json
