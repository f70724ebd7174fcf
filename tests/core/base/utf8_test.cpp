/*
 * Checks the UTF-8 helpers. to_valid_lossy swaps each ill-formed part of the input for the
 * replacement character, and is_valid agrees with it. append and decode_next encode and decode a
 * code point of every sequence length.
 */
#include "core/text/utf8.h"

#include <gtest/gtest.h>

namespace oh {
namespace {

// Row: name, input bytes, and the result lossy conversion must give.
struct LossyCase {
    const char* name;
    std::string input;
    std::string expected;
};

void PrintTo(const LossyCase& c, std::ostream* os) {
    *os << c.name;
}

class Utf8Lossy : public ::testing::TestWithParam<LossyCase> {};

TEST_P(Utf8Lossy, ReplacesEachMaximalIllFormedPart) {
    const LossyCase& c = GetParam();
    EXPECT_EQ(utf8::to_valid_lossy(c.input), c.expected);
    // Input that comes back unchanged must be valid and changed input must be invalid, so is_valid
    // is checked against that equality.
    EXPECT_EQ(utf8::is_valid(c.input), c.input == c.expected);
}

// The UTF-8 encoding of U+FFFD, the replacement character; it is valid in its own right, so it
// passes through unchanged.
const std::string kR = "\xEF\xBF\xBD";

// A sequence that starts well but is cut short costs one replacement, as in the truncated
// three-byte lead before "a". Bytes that can never continue a valid sequence each cost one. An
// overlong or surrogate lead rejects its first continuation, so E0 80 AF yields three replacements
// and F4 90 80 80, above the maximum, yields four.
INSTANTIATE_TEST_SUITE_P(Cases, Utf8Lossy,
                         ::testing::Values(LossyCase{"Ascii", "abc", "abc"},
                                           LossyCase{"AllLengths", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
                                                     "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
                                           LossyCase{"GenuineReplacementCharacter", kR, kR},
                                           LossyCase{"LoneContinuation",
                                                     "a\x80"
                                                     "b",
                                                     "a" + kR + "b"},
                                           LossyCase{"TruncatedThreeByte",
                                                     "\xE2\x82"
                                                     "a",
                                                     kR + "a"},
                                           LossyCase{"TruncatedAtEnd", "a\xF0\x9F\x98", "a" + kR},
                                           LossyCase{"Overlong", "\xC0\xAF", kR + kR},
                                           LossyCase{"OverlongThreeByte", "\xE0\x80\xAF", kR + kR + kR},
                                           LossyCase{"Surrogate", "\xED\xA0\x80", kR + kR + kR},
                                           LossyCase{"AboveMaximum", "\xF4\x90\x80\x80", kR + kR + kR + kR},
                                           LossyCase{"InvalidLead", "\xFF\xFE", kR + kR}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Utf8, AppendEncodesEveryLength) {
    std::string out;
    for (char32_t c : {U'a', U'\u00e9', U'\u20ac', U'\U0001F600'}) utf8::append(out, c);
    EXPECT_EQ(out, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    size_t position = 0;
    std::u32string decoded;
    while (position < out.size()) decoded += utf8::decode_next(out, position);
    EXPECT_EQ(decoded, U"a\u00e9\u20ac\U0001F600");
}

}  // namespace
}  // namespace oh
