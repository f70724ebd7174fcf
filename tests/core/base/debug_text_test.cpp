/*
 * Checks debug_quoted, which wraps text in double quotes and escapes whatever would not show
 * plainly. Each row gives the input bytes and the exact expected output, and each test is named
 * after its row.
 */
#include "core/text/debug_text.h"

#include <gtest/gtest.h>

namespace oh {
namespace {

// One row: the case name, the UTF-8 input and the quoted result expected.
struct EscapeCase {
    const char* name;
    std::string input;
    std::string expected;
};

// Prints only the row's name, so failures stay readable even when the input holds control bytes.
void PrintTo(const EscapeCase& c, std::ostream* os) {
    *os << c.name;
}

class DebugQuoted : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(DebugQuoted, EscapesWhatIsNotPlainText) {
    EXPECT_EQ(debug_quoted(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Escapes, DebugQuoted,
    ::testing::Values(EscapeCase{"Empty", "", "\"\""},
                      EscapeCase{"BackslashQuoteNewline", "a\\b\"c\nd", "\"a\\\\b\\\"c\\nd\""},
                      EscapeCase{"ApostropheUnchanged", "it's", "\"it's\""},
                      EscapeCase{"TabAndCarriageReturn", "\t\r", "\"\\t\\r\""},
                      EscapeCase{"Nul", std::string("a\0b", 3), "\"a\\0b\""},
                      EscapeCase{"OtherControls", "\x01\x1b\x1f", "\"\\u{1}\\u{1b}\\u{1f}\""},
                      EscapeCase{"Delete", "\x7f", "\"\\u{7f}\""},
                      EscapeCase{"SpaceUnchanged", "a b", "\"a b\""},
                      EscapeCase{"CombiningAccent", "e\xCC\x81", "\"e\\u{301}\""},
                      EscapeCase{"ZeroWidthNonJoinerExtends", "\xE2\x80\x8C", "\"\\u{200c}\""},
                      EscapeCase{"ZeroWidthSpace", "\xE2\x80\x8B", "\"\\u{200b}\""},
                      EscapeCase{"NoBreakSpace", "\xC2\xA0", "\"\\u{a0}\""},
                      EscapeCase{"SoftHyphen", "\xC2\xAD", "\"\\u{ad}\""},
                      EscapeCase{"IdeographicSpace", "\xE3\x80\x80", "\"\\u{3000}\""},
                      EscapeCase{"LineAndParagraphSeparators", "\xE2\x80\xA8\xE2\x80\xA9",
                                 "\"\\u{2028}\\u{2029}\""},
                      EscapeCase{"ByteOrderMark", "\xEF\xBB\xBF", "\"\\u{feff}\""},
                      EscapeCase{"PrivateUse", "\xEE\x80\x80", "\"\\u{e000}\""},
                      EscapeCase{"Unassigned", "\xCD\xB8", "\"\\u{378}\""},
                      EscapeCase{"EmojiUnchanged", "\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
                      EscapeCase{"AccentedLetterUnchanged", "\xC3\xA9t\xC3\xA9", "\"\xC3\xA9t\xC3\xA9\""},
                      EscapeCase{"WindowsPath", "C:\\Data\\x", "\"C:\\\\Data\\\\x\""},
                      EscapeCase{"InvalidUtf8ShowsReplacement",
                                 "a\xFF"
                                 "b",
                                 "\"a\xEF\xBF\xBD"
                                 "b\""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace oh
