/*
 * Checks padded standard Base64 and the random helpers. Encoding is tested on known vectors and a
 * long input. Decoding must refuse anything but the canonical padded form. uuid_v4 and
 * random_bytes are checked for shape and for giving different results on each call.
 */
#include <gtest/gtest.h>

#include <set>

#include "core/crypto/base64.h"
#include "core/crypto/random.h"

namespace oh {
namespace {

// Row: raw bytes and their Base64 text; the text doubles as the printed name.
struct Base64Case {
    std::string bytes;
    const char* text;
};

void PrintTo(const Base64Case& c, std::ostream* os) {
    *os << c.text;
}

class Base64RoundTrip : public ::testing::TestWithParam<Base64Case> {};

TEST_P(Base64RoundTrip, EncodesWithPaddingAndDecodesBack) {
    const Base64Case& c = GetParam();
    EXPECT_EQ(base64_encode(c.bytes), c.text);
    auto decoded = base64_decode(c.text);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(std::string(decoded->begin(), decoded->end()), c.bytes);
}

// RFC 4648's vectors, and bytes that use "+" and "/".
INSTANTIATE_TEST_SUITE_P(Rfc4648, Base64RoundTrip,
                         ::testing::Values(Base64Case{"", ""}, Base64Case{"f", "Zg=="},
                                           Base64Case{"fo", "Zm8="}, Base64Case{"foo", "Zm9v"},
                                           Base64Case{"foob", "Zm9vYg=="}, Base64Case{"fooba", "Zm9vYmE="},
                                           Base64Case{"foobar", "Zm9vYmFy"},
                                           Base64Case{"\xfb\xff\xbf", "+/+/"},
                                           Base64Case{std::string("\0\0", 2), "AAA="}));

TEST(Base64, LongInputHasNoLineBreaks) {
    const std::string text = base64_encode(std::string(300, 'z'));
    // 300 bytes are 100 groups of three, each giving four characters, so 400 characters with no
    // padding.
    EXPECT_EQ(text.size(), 400u);
    EXPECT_EQ(text.find('\n'), std::string::npos);
}

// Refused: missing or excess padding, padding at the front or in the middle, whitespace, and the
// URL-safe characters - and _. Zh== and Zm9= are refused too, because their last character carries
// nonzero bits beyond the bytes encoded; Zg== and Zm8= are the canonical forms.
TEST(Base64, RefusesWhatIsNotCanonicalPaddedBase64) {
    for (const char* bad : {"Zg", "Zg=", "Zm9", "Z===", "====", "Zg==Zg==", "Zm 9v", "Zm9v\n", "Zm-v", "Zm_v",
                            "Zh==", "Zm9=", "=Zm9"}) {
        EXPECT_FALSE(base64_decode(bad).has_value()) << bad;
    }
}

// Across 64 identifiers: hyphens at 8, 13, 18 and 23, lower-case hex elsewhere, version digit 4 at
// index 14 and variant digit 8, 9, a or b at index 19; the set must end with all 64 distinct.
TEST(Uuid, IsVersionFourInLowerCaseWithHyphens) {
    std::set<std::string> seen;
    for (int i = 0; i < 64; ++i) {
        const std::string id = uuid_v4();
        ASSERT_EQ(id.size(), 36u);
        for (size_t p = 0; p < id.size(); ++p) {
            if (p == 8 || p == 13 || p == 18 || p == 23) {
                EXPECT_EQ(id[p], '-') << id;
            } else {
                EXPECT_TRUE((id[p] >= '0' && id[p] <= '9') || (id[p] >= 'a' && id[p] <= 'f')) << id;
            }
        }
        EXPECT_EQ(id[14], '4') << id;
        EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 64u);
}

// A count of zero gives an empty vector, and two 32-byte draws are expected to differ.
TEST(RandomBytes, GivesTheRequestedCountAndDiffers) {
    EXPECT_TRUE(random_bytes(0).empty());
    const auto a = random_bytes(32);
    const auto b = random_bytes(32);
    EXPECT_EQ(a.size(), 32u);
    EXPECT_NE(a, b);
}

}  // namespace
}  // namespace oh
