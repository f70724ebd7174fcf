// The reader of JSON text: every failure text of malformed input with the line
// and column where reading stopped, numbers, strings, nesting limits.
#include <random>
#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/json/reader.h"

namespace oh::json {
namespace {

// One case of malformed text. `name` is both the printed form and the test-name suffix (see the
// lambda at the end of the instantiation), so each name must be unique and made only of letters,
// digits and underscores.
struct FailureCase {
    std::string name;
    std::string text;
    std::string expected;  // the display text, position included
};

// gtest finds this through argument-dependent lookup, so failures print the case name instead of
// texts full of control and invalid bytes.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class MalformedText : public testing::TestWithParam<FailureCase> {};

// The `dump` in the message runs only if the assertion fails, that is only when `parsed` holds a
// value.
TEST_P(MalformedText, FailsWithPlacedMessage) {
    auto parsed = parse_json(GetParam().text);
    ASSERT_FALSE(parsed.has_value()) << "read as " << parsed->dump();
    EXPECT_EQ(parsed.error().display(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Syntax, MalformedText,
    testing::Values(
        FailureCase{"empty", "", "EOF while parsing a value at line 1 column 0"},
        FailureCase{"blank", "  \n ", "EOF while parsing a value at line 2 column 1"},
        FailureCase{"byte_order_mark", "\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
        FailureCase{"eof_in_list", "[1,2", "EOF while parsing a list at line 1 column 4"},
        FailureCase{"eof_in_object", "{\"a\":1", "EOF while parsing an object at line 1 column 6"},
        FailureCase{"eof_before_colon", "{\"a\"", "EOF while parsing an object at line 1 column 4"},
        FailureCase{"eof_in_string", "\"abc", "EOF while parsing a string at line 1 column 4"},
        FailureCase{"eof_after_comma", "[1,", "EOF while parsing a value at line 1 column 3"},
        FailureCase{"eof_after_member_comma", "{\"a\":1,", "EOF while parsing a value at line 1 column 7"},
        FailureCase{"missing_colon", "{\"a\" 1}", "expected `:` at line 1 column 6"},
        FailureCase{"missing_list_comma", "[1 2]", "expected `,` or `]` at line 1 column 4"},
        FailureCase{"missing_member_comma", "{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
        FailureCase{"bad_ident", "nulx", "expected ident at line 1 column 4"},
        FailureCase{"short_ident", "tru", "EOF while parsing a value at line 1 column 3"},
        FailureCase{"not_a_value", "x", "expected value at line 1 column 1"},
        FailureCase{"comment", "// no\n{}", "expected value at line 1 column 1"},
        FailureCase{"invalid_escape", "\"\\x\"", "invalid escape at line 1 column 3"},
        FailureCase{"eof_after_backslash", "\"\\", "EOF while parsing a string at line 1 column 2"},
        FailureCase{"leading_zero", "01", "invalid number at line 1 column 2"},
        FailureCase{"point_without_digits", "1.x", "invalid number at line 1 column 3"},
        FailureCase{"point_at_end", "1.", "EOF while parsing a value at line 1 column 2"},
        FailureCase{"exponent_without_digits", "1e+x", "invalid number at line 1 column 4"},
        FailureCase{"exponent_at_end", "1e", "EOF while parsing a value at line 1 column 2"},
        FailureCase{"lone_minus", "-", "EOF while parsing a value at line 1 column 1"},
        FailureCase{"minus_letter", "-x", "invalid number at line 1 column 2"},
        FailureCase{"too_large", "1e400", "number out of range at line 1 column 5"},
        FailureCase{"too_large_negative", "[-1e400]", "number out of range at line 1 column 7"},
        FailureCase{"invalid_utf8", "\"\xFF\"", "invalid unicode code point at line 1 column 2"},
        FailureCase{"overlong_utf8", "\"\xC0\xAF\"", "invalid unicode code point at line 1 column 2"},
        FailureCase{"encoded_surrogate", "\"\xED\xA0\x80\"", "invalid unicode code point at line 1 column 2"},
        FailureCase{"truncated_utf8", "\"\xE2\x82\"", "invalid unicode code point at line 1 column 2"},
        FailureCase{"raw_line_feed", "\"a\nb\"",
                    "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
        FailureCase{"raw_tab", "[\"a\tb\"]",
                    "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 4"},
        FailureCase{"number_key", "{1:2}", "key must be a string at line 1 column 2"},
        FailureCase{"lone_leading_surrogate", "\"\\uD800\"", "lone leading surrogate in hex escape at line 1 column 7"},
        FailureCase{"leading_then_other_escape", "\"\\uD800\\u0041\"",
                    "lone leading surrogate in hex escape at line 1 column 13"},
        FailureCase{"lone_trailing_surrogate", "\"\\uDC00\"", "invalid unicode code point at line 1 column 7"},
        FailureCase{"short_hex_escape", "\"\\u12\"", "unexpected end of hex escape at line 1 column 5"},
        FailureCase{"hex_escape_at_end", "\"\\u12", "EOF while parsing a string at line 1 column 5"},
        FailureCase{"trailing_comma_list", "[1,]", "trailing comma at line 1 column 4"},
        FailureCase{"trailing_comma_object", "{\"a\":1,}", "trailing comma at line 1 column 8"},
        FailureCase{"trailing_characters", "1 2", "trailing characters at line 1 column 3"},
        FailureCase{"second_document", "{}\n{}", "trailing characters at line 2 column 1"},
        FailureCase{"carriage_return_is_a_column", "\r\n\r x", "expected value at line 2 column 3"},
        FailureCase{"recursion_limit", std::string(128, '['), "recursion limit exceeded at line 1 column 128"}),
    [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// 127 levels pass for both lists and objects; the object text nests 127 `{"a":` before a single
// value.
TEST(JsonReader, NestsUpTo127Levels) {
    std::string text = std::string(127, '[') + std::string(127, ']');
    EXPECT_TRUE(parse_json(text).has_value());
    std::string objects;
    for (int i = 0; i < 127; ++i) objects += "{\"a\":";
    objects += "1" + std::string(127, '}');
    EXPECT_TRUE(parse_json(objects).has_value());
}

// 100,000 opening brackets fail with the plain message and no crash, so depth is checked before
// going deeper.
TEST(JsonReader, DeepTextFailsWithoutExhaustingTheStack) {
    std::string text(100'000, '[');
    auto parsed = parse_json(text);
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error().message, "recursion limit exceeded");
}

// `ignore_value` has no depth limit, so 100,000 levels are skipped. `end_of_text` afterwards shows
// the reader stopped exactly at the end of the value. Unclosed brackets fail at column 100000, the
// end of the text.
TEST(JsonReader, SkipsValuesOfAnyDepthWithoutRecursion) {
    std::string deep = std::string(100'000, '[') + "{\"k\":[1,\"x\",{}]}" + std::string(100'000, ']');
    JsonReader reader(deep);
    ASSERT_TRUE(reader.ignore_value());
    EXPECT_TRUE(reader.end_of_text());

    std::string open_only(100'000, '[');
    JsonReader unclosed(open_only);
    auto status = unclosed.ignore_value();
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().display(), "EOF while parsing a list at line 1 column 100000");
}

// One text to skip with `ignore_value`; `expected` holds the display text of the failure.
struct SkipCase {
    std::string text;
    std::string expected;  // empty: accepted
};

TEST(JsonReader, SkippingChecksTheForm) {
    const SkipCase cases[] = {
        {"{\"a\":[1,2.5e3,true,null,\"s\\n\"],\"b\":{}}", ""},
        {"[1,]", "expected value at line 1 column 4"},
        {"{\"a\":1,}", "key must be a string at line 1 column 8"},
        {"[1 2]", "expected `,` or `]` at line 1 column 4"},
        {"{\"a\" 1}", "expected `:` at line 1 column 6"},
        {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
        {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 2"},
        {"01", "invalid number at line 1 column 2"},
        {"1e400", ""},
        {"\"\\uDC00\"", ""},
        {"\"\\u12\"", "unexpected end of hex escape at line 1 column 5"},
    };
    for (const auto& c : cases) {
        JsonReader reader(c.text);
        auto status = reader.ignore_value();
        if (c.expected.empty()) {
            // The message after `<<` is built only on failure, when `status` holds an error.
            EXPECT_TRUE(status) << c.text << ": " << status.error().display();
        } else {
            ASSERT_FALSE(status) << c.text;
            EXPECT_EQ(status.error().display(), c.expected) << c.text;
        }
    }
}

// Non-negative integers up to the 64-bit unsigned maximum stay unsigned, and negative ones down to
// the signed minimum stay signed. Anything beyond those bounds, anything with a point or exponent,
// and "-0" becomes floating point. `found_value` prints floats in shortest form with ".0" when the
// value is whole. "1e-400" underflows to 0.0 without error, while "1e400" fails as out of range.
TEST(JsonReader, ClassifiesNumbers) {
    struct NumberCase {
        std::string text;
        nlohmann::json::value_t type;
        std::string found;
    };
    const NumberCase cases[] = {
        {"0", nlohmann::json::value_t::number_unsigned, "integer `0`"},
        {"18446744073709551615", nlohmann::json::value_t::number_unsigned, "integer `18446744073709551615`"},
        {"18446744073709551616", nlohmann::json::value_t::number_float, "floating point `1.8446744073709552e19`"},
        {"-1", nlohmann::json::value_t::number_integer, "integer `-1`"},
        {"-9223372036854775808", nlohmann::json::value_t::number_integer, "integer `-9223372036854775808`"},
        {"-9223372036854775809", nlohmann::json::value_t::number_float, "floating point `-9.223372036854776e18`"},
        {"-0", nlohmann::json::value_t::number_float, "floating point `-0.0`"},
        {"60.0", nlohmann::json::value_t::number_float, "floating point `60.0`"},
        {"6e1", nlohmann::json::value_t::number_float, "floating point `60.0`"},
        {"1e-400", nlohmann::json::value_t::number_float, "floating point `0.0`"},
        {"0.1", nlohmann::json::value_t::number_float, "floating point `0.1`"},
    };
    for (const auto& c : cases) {
        auto parsed = parse_json(c.text);
        ASSERT_TRUE(parsed) << c.text << ": " << parsed.error().display();
        EXPECT_EQ(parsed->type(), c.type) << c.text;
        EXPECT_EQ(found_value(*parsed), c.found) << c.text;
    }
}

// The escaped surrogate pair is combined into one code point. The result equals the third item,
// whose UTF-8 bytes pass through unchanged.
TEST(JsonReader, DecodesEscapesAndKeepsUtf8) {
    auto parsed = parse_json(R"(["\"\\\/\b\f\n\r\t", "\u00e9\u20AC\ud83d\ude00", "é€😀"])");
    ASSERT_TRUE(parsed) << parsed.error().display();
    EXPECT_EQ((*parsed)[0], "\"\\/\b\f\n\r\t");
    EXPECT_EQ((*parsed)[1], "é€😀");
    EXPECT_EQ((*parsed)[2], "é€😀");
}

// The later "b" replaces the earlier one. `dump` lists keys sorted, since nlohmann::json keeps
// objects in a `std::map`.
TEST(JsonReader, RepeatedKeyInFreeObjectKeepsLastValue) {
    auto parsed = parse_json(R"({"b":1,"a":2,"b":3})");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->dump(), R"({"a":2,"b":3})");
}

// Five million bytes with one two-byte escape decode to 4,999,999 bytes.
TEST(JsonReader, ReadsHugeStrings) {
    std::string big(5'000'000, 'x');
    big[1234] = '\\';
    big[1235] = 'n';
    auto parsed = parse_json("\"" + big + "\"");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->get_ref<const std::string&>().size(), big.size() - 1);

    auto unterminated = parse_json("\"" + big);
    ASSERT_FALSE(unterminated);
    EXPECT_EQ(unterminated.error().message, "EOF while parsing a string");
}

// Byte mutations of a valid text must never crash the reader, and whatever it
// accepts or refuses must agree with an independent strict parser (apart from
// the byte-order mark, which that parser skips, and nesting beyond our limit).
TEST(JsonReader, AgreesWithIndependentParserOnMutatedText) {
    const std::string seed =
        R"({"a":[1,-2,3.5e-3,true,false,null],"b":{"c":"x\u00e9\ud83d\ude00\n","d":[]},"e":"Ã©â¬"})";
    using namespace std::string_literals;
    // The `s` suffix keeps the NUL byte; a plain literal would end the string at it.
    const std::string alphabet = "{}[]:,\"\\ntfrue0123456789-+.eEu\x00\x1f\x7f\xc3\xa9\xed\xff "s;
    // A fixed seed makes every round repeat the same way from run to run.
    std::mt19937 random(20260114);
    for (int round = 0; round < 20'000; ++round) {
        std::string text = seed;
        // Between one and three edits per round.
        int edits = 1 + static_cast<int>(random() % 3);
        for (int e = 0; e < edits; ++e) {
            // `at` can equal the size, so an insert may append. Erase and replace skip that
            // position.
            size_t at = random() % (text.size() + 1);
            char byte = alphabet[random() % alphabet.size()];
            switch (random() % 3) {
                case 0: text.insert(text.begin() + static_cast<long>(at), byte); break;
                case 1: if (at < text.size()) text.erase(at, 1); break;
                default: if (at < text.size()) text[at] = byte; break;
            }
        }
        auto ours = parse_json(text);
        // `accept` gives the other parser's verdict, and `parse` below gives its value, compared
        // only when both accept.
        bool theirs = nlohmann::json::accept(text);
        ASSERT_EQ(ours.has_value(), theirs) << testing::PrintToString(text) << " "
                                            << (ours ? std::string("accepted") : ours.error().display());
        if (ours) {
            EXPECT_EQ(*ours, nlohmann::json::parse(text)) << testing::PrintToString(text);
        }
    }
}

// With no position, the display text is the message alone, and `to_app_error` adds the
// "Serialization error: " prefix.
TEST(JsonReader, FailureWithoutPositionShowsMessageAlone) {
    JsonError error{"missing field `id`"};
    EXPECT_EQ(error.display(), "missing field `id`");
    EXPECT_EQ(error.to_app_error().display(), "Serialization error: missing field `id`");
}

}  // namespace
}  // namespace oh::json
