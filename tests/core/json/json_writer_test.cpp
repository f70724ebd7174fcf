// The two written forms: escaping, the pretty layout, free values in key byte
// order, and the text of floating values.
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/json/float_text.h"
#include "core/json/reader.h"
#include "core/json/writer.h"

namespace oh::json {
namespace {

TEST(JsonWriter, EscapesOnlyWhatJsonRequires) {
    struct Case {
        std::string text;
        std::string written;
    };
    // The NUL case needs the explicit length 3, because a plain literal would stop at the first
    // zero byte and give an empty string.
    const Case cases[] = {
        {"a\tb", R"("a\tb")"},
        {"say \"hi\"", R"("say \"hi\"")"},
        {"C:\\Data", R"("C:\\Data")"},
        {"\b\f\n\r", R"("\b\f\n\r")"},
        {std::string("\0\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
        {"\x7f/é€😀", "\"\x7f/é€😀\""},
    };
    for (const auto& c : cases) {
        std::string out;
        append_json_string(out, c.text);
        EXPECT_EQ(out, c.written);
        // Reading the output back checks that it is valid JSON decoding to the exact input, not
        // only that the bytes match.
        auto back = parse_json(out);
        ASSERT_TRUE(back) << out;
        EXPECT_EQ(back->get_ref<const std::string&>(), c.text);
    }
}

TEST(JsonWriter, EveryAsciiCharacterRoundTrips) {
    std::string all;
    // Builds all 128 codes from NUL through 0x7f one char at a time, so the embedded NUL is kept.
    for (int c = 0; c < 0x80; ++c) all += static_cast<char>(c);
    std::string out;
    append_json_string(out, all);
    auto back = parse_json(out);
    ASSERT_TRUE(back) << back.error().display();
    EXPECT_EQ(back->get_ref<const std::string&>(), all);
}

// Two spaces of indent per level and ": " after each key. Every element sits on its own line. An
// empty array or object stays as [] or {} with nothing inside, even in the pretty form.
TEST(JsonWriter, PrettyLayout) {
    JsonWriter out(Style::Pretty);
    out.begin_object();
    out.key("list").begin_array().string("a").unsigned_integer(2).end_array();
    out.key("empty_list").begin_array().end_array();
    out.key("empty_object").begin_object().end_object();
    out.key("nested").begin_array().begin_object().key("x").null().end_object().end_array();
    out.key("flag").boolean(true);
    out.key("negative").signed_integer(-5);
    out.end_object();
    EXPECT_EQ(out.take(),
              "{\n"
              "  \"list\": [\n"
              "    \"a\",\n"
              "    2\n"
              "  ],\n"
              "  \"empty_list\": [],\n"
              "  \"empty_object\": {},\n"
              "  \"nested\": [\n"
              "    {\n"
              "      \"x\": null\n"
              "    }\n"
              "  ],\n"
              "  \"flag\": true,\n"
              "  \"negative\": -5\n"
              "}");
}

TEST(JsonWriter, EmptyContainersInBothForms) {
    for (Style style : {Style::Compact, Style::Pretty}) {
        EXPECT_EQ(to_json_text(nlohmann::json::array(), style), "[]");
        EXPECT_EQ(to_json_text(nlohmann::json::object(), style), "{}");
    }
}

// nlohmann::json keeps object keys sorted, so to_json_text writes them in byte order. "Z" (0x5A)
// sorts before the lowercase keys, and "é", whose first UTF-8 byte is above 0x7f, sorts last.
TEST(JsonWriter, FreeValueKeysInByteOrder) {
    nlohmann::json value;
    value["path"] = "/x";
    value["id"] = 7;
    value["é"] = true;
    value["Z"] = nullptr;
    value["list"] = {1.5, -2, "s"};
    EXPECT_EQ(to_json_text(value, Style::Compact), R"({"Z":null,"id":7,"list":[1.5,-2,"s"],"path":"/x","é":true})");
    EXPECT_EQ(to_json_text(value, Style::Pretty),
              "{\n  \"Z\": null,\n  \"id\": 7,\n  \"list\": [\n    1.5,\n    -2,\n    \"s\"\n  ],\n"
              "  \"path\": \"/x\",\n  \"é\": true\n}");
}

// 18446744073709551615 is the largest u64, so it checks that an unsigned value outside the signed
// range survives. 1e300 checks a large float.
TEST(JsonWriter, FreeValueRoundTripsThroughText) {
    auto value = parse_json(R"({"a":[1,-1,0.25,1e300,{"b":"\u0007"}],"c":{},"d":[],"e":18446744073709551615})");
    ASSERT_TRUE(value);
    for (Style style : {Style::Compact, Style::Pretty}) {
        std::string text = to_json_text(*value, style);
        auto again = parse_json(text);
        ASSERT_TRUE(again) << text;
        EXPECT_EQ(*again, *value);
        // Writing the reread value again gives the same text, so the output is stable across
        // repeated round trips.
        EXPECT_EQ(to_json_text(*again, style), text);
    }
}

// Each text is the shortest one that reads back to the same double, and an integral value keeps a
// ".0". The decimal form holds up to 1e15 ("1000000000000000.0"), while 1e16 switches to an
// exponent. On the small side 0.00001 stays decimal and 1e-6 does not. NaN and infinity have no
// JSON literal and become null.
TEST(FloatText, ShortestRoundTripWithPointZero) {
    struct Case {
        double value;
        std::string text;
    };
    const Case cases[] = {
        {60.0, "60.0"},
        {0.1, "0.1"},
        {12.34, "12.34"},
        {-0.0, "-0.0"},
        {0.0, "0.0"},
        {1e15, "1000000000000000.0"},
        {1e16, "1e16"},
        {18446744073709551616.0, "1.8446744073709552e19"},
        {0.0001, "0.0001"},
        {0.00001, "0.00001"},
        {0.000001, "1e-6"},
        {1.5e-7, "1.5e-7"},
        {-2.5, "-2.5"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e308"},
        {5e-324, "5e-324"},
        {std::nan(""), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
    };
    for (const auto& c : cases) EXPECT_EQ(float_text(c.value), c.text);
}

}  // namespace
}  // namespace oh::json
