/*
 * Tests DateTime's RFC 3339 and readable output, reading that form back, building a time from
 * civil fields, the parser's accepted inputs and exact failure messages, now() against the
 * realtime clock, and strftime-style formatting. One table of forms drives both the writing test
 * and the round-trip test, so every form the writer produces is also read back to the same value.
 * The expected fractions are printed in the shortest group of 3, 6 or 9 digits that holds them
 * exactly. A nanos count of one second or more is written as second 60.
 */
#include "core/text/datetime.h"

#include <gtest/gtest.h>

#include <ctime>

namespace oh {
namespace {

struct FormCase {
    DateTime time;
    // The JSON form, which is also the input of the round-trip test.
    const char* rfc3339;
    const char* readable;
};

// Names each instance by its JSON form in gtest output.
void PrintTo(const FormCase& c, std::ostream* os) {
    *os << c.rfc3339;
}

class DateTimeForms : public ::testing::TestWithParam<FormCase> {};

TEST_P(DateTimeForms, WritesJsonDebugAndReadableForms) {
    const FormCase& c = GetParam();
    EXPECT_EQ(c.time.to_rfc3339(), c.rfc3339);
    EXPECT_EQ(c.time.to_readable(), c.readable);
}

TEST_P(DateTimeForms, ReadsItsOwnFormBack) {
    const FormCase& c = GetParam();
    auto parsed = DateTime::parse_rfc3339(c.rfc3339);
    ASSERT_TRUE(parsed.has_value()) << parsed.error();
    EXPECT_EQ(*parsed, c.time);
}

// Zero prints no fraction. For 120'000'000 the 3-digit group ".120" is exact, 123'456'700 needs
// all nine digits, and 120'000 becomes ".000120".
INSTANTIATE_TEST_SUITE_P(
    Fractions, DateTimeForms,
    ::testing::Values(FormCase{DateTime::from_civil(2026, 1, 14, 10, 23, 45, 0), "2026-01-14T10:23:45Z",
                               "2026-01-14 10:23:45 UTC"},
                      FormCase{DateTime::from_civil(2026, 1, 14, 10, 23, 45, 120'000'000),
                               "2026-01-14T10:23:45.120Z", "2026-01-14 10:23:45.120 UTC"},
                      FormCase{DateTime::from_civil(2026, 1, 14, 10, 23, 45, 123'456'000),
                               "2026-01-14T10:23:45.123456Z", "2026-01-14 10:23:45.123456 UTC"},
                      FormCase{DateTime::from_civil(2026, 1, 14, 10, 23, 45, 123'456'700),
                               "2026-01-14T10:23:45.123456700Z", "2026-01-14 10:23:45.123456700 UTC"},
                      FormCase{DateTime::from_civil(2026, 1, 14, 10, 23, 45, 5'000'000),
                               "2026-01-14T10:23:45.005Z", "2026-01-14 10:23:45.005 UTC"},
                      FormCase{DateTime::from_civil(2026, 1, 14, 10, 23, 45, 120'000),
                               "2026-01-14T10:23:45.000120Z", "2026-01-14 10:23:45.000120 UTC"},
                      FormCase{DateTime::from_civil(2026, 1, 14, 10, 23, 45, 1),
                               "2026-01-14T10:23:45.000000001Z", "2026-01-14 10:23:45.000000001 UTC"}));

// The year has at least four digits, padded with zeros, and carries a sign only above 9999 or
// below zero: year 0 is "0000", -1 is "-0001" and 10000 is "+10000". DateTime{-1, 0} shows that a
// negative seconds count reaches back past the epoch.
INSTANTIATE_TEST_SUITE_P(
    Years, DateTimeForms,
    ::testing::Values(
        FormCase{DateTime{0, 0}, "1970-01-01T00:00:00Z", "1970-01-01 00:00:00 UTC"},
        FormCase{DateTime{-1, 0}, "1969-12-31T23:59:59Z", "1969-12-31 23:59:59 UTC"},
        FormCase{DateTime::from_civil(999, 3, 1, 0, 0, 0), "0999-03-01T00:00:00Z", "0999-03-01 00:00:00 UTC"},
        FormCase{DateTime::from_civil(0, 1, 1, 0, 0, 0), "0000-01-01T00:00:00Z", "0000-01-01 00:00:00 UTC"},
        FormCase{DateTime::from_civil(9999, 12, 31, 23, 59, 59), "9999-12-31T23:59:59Z",
                 "9999-12-31 23:59:59 UTC"},
        FormCase{DateTime::from_civil(10000, 1, 1, 0, 0, 0), "+10000-01-01T00:00:00Z",
                 "+10000-01-01 00:00:00 UTC"},
        FormCase{DateTime::from_civil(-1, 12, 31, 0, 0, 0), "-0001-12-31T00:00:00Z",
                 "-0001-12-31 00:00:00 UTC"},
        FormCase{DateTime::from_civil(2024, 2, 29, 12, 0, 0), "2024-02-29T12:00:00Z",
                 "2024-02-29 12:00:00 UTC"},
        // The ends of the seconds count still write and read back.
        FormCase{DateTime{INT64_MAX, 999'999'999}, "+292277026596-12-04T15:30:07.999999999Z",
                 "+292277026596-12-04 15:30:07.999999999 UTC"},
        FormCase{DateTime{INT64_MIN, 0}, "-292277022657-01-27T08:29:52Z", "-292277022657-01-27 08:29:52 UTC"},
        // A leap second shows as :60 with the rest of the count as its fraction.
        FormCase{DateTime{DateTime::from_civil(2016, 12, 31, 23, 59, 59).seconds, 1'500'000'000},
                 "2016-12-31T23:59:60.500Z", "2016-12-31 23:59:60.500 UTC"}));

TEST(DateTimeCivil, AgreesWithTheCLibrary) {
    // The values include the epoch and one day and one second before it, so dates on both sides of
    // 1970 are checked.
    for (int64_t seconds : {int64_t{0}, int64_t{951'782'400}, int64_t{1'768'386'225}, int64_t{-86'401},
                            int64_t{4'102'444'800}}) {
        const time_t t = static_cast<time_t>(seconds);
        std::tm fields{};
        // gmtime_r counts tm_year from 1900 and tm_mon from 0, hence the +1900 and +1 when handing
        // the fields to from_civil.
        gmtime_r(&t, &fields);
        const DateTime rebuilt =
            DateTime::from_civil(fields.tm_year + 1900, static_cast<unsigned>(fields.tm_mon + 1),
                                 static_cast<unsigned>(fields.tm_mday), static_cast<unsigned>(fields.tm_hour),
                                 static_cast<unsigned>(fields.tm_min), static_cast<unsigned>(fields.tm_sec));
        EXPECT_EQ(rebuilt.seconds, seconds);
    }
}

struct ParseCase {
    const char* input;
    // The text is compared with to_rfc3339() on success or with error() on failure.
    const char* expected;  // the JSON form it reads as, or the failure message
    bool ok;
};

void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.input;
}

class DateTimeParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(DateTimeParse, ReadsOrFailsWithTheReadersMessage) {
    const ParseCase& c = GetParam();
    auto parsed = DateTime::parse_rfc3339(c.input);
    if (c.ok) {
        ASSERT_TRUE(parsed.has_value()) << c.input << ": " << parsed.error();
        EXPECT_EQ(parsed->to_rfc3339(), c.expected) << c.input;
    } else {
        // If a refused case parses anyway, the message shows what it was read as.
        ASSERT_FALSE(parsed.has_value()) << c.input << " read as " << parsed->to_rfc3339();
        EXPECT_EQ(parsed.error(), c.expected) << c.input;
    }
}

// An offset is subtracted to reach UTC: 12:00+02:00 becomes 10:00Z, 00:30-01:45 becomes 02:15Z,
// and 01:00+02:00 on January 1 falls back into the previous year. Fractions of fewer than nine
// digits are padded with zeros, while a tenth digit is dropped, not rounded. A lowercase t and z,
// and a space as separator, are accepted.
INSTANTIATE_TEST_SUITE_P(
    Accepted, DateTimeParse,
    ::testing::Values(ParseCase{"2026-01-14T12:00:00+02:00", "2026-01-14T10:00:00Z", true},
                      ParseCase{"2026-01-14T00:30:00-01:45", "2026-01-14T02:15:00Z", true},
                      ParseCase{"2026-01-01T01:00:00+02:00", "2025-12-31T23:00:00Z", true},
                      ParseCase{"2026-01-14T10:23:45.1Z", "2026-01-14T10:23:45.100Z", true},
                      ParseCase{"2026-01-14T10:23:45.1234Z", "2026-01-14T10:23:45.123400Z", true},
                      ParseCase{"2026-01-14T10:23:45.123456789Z", "2026-01-14T10:23:45.123456789Z", true},
                      ParseCase{"2026-01-14T10:23:45.1234567891Z", "2026-01-14T10:23:45.123456789Z", true},
                      ParseCase{"2026-01-14t10:23:45z", "2026-01-14T10:23:45Z", true},
                      ParseCase{"2026-01-14 10:23:45Z", "2026-01-14T10:23:45Z", true},
                      ParseCase{"+10000-01-01T00:00:00Z", "+10000-01-01T00:00:00Z", true},
                      ParseCase{"-0001-12-31T00:00:00Z", "-0001-12-31T00:00:00Z", true},
                      ParseCase{"2024-02-29T00:00:00Z", "2024-02-29T00:00:00Z", true}));

// Text that stops early fails as premature end. A field outside its range fails as out of range,
// and so does a result one second or one minute of offset past the ends of the seconds count.
// "2026-13" fails on the month before the missing rest is noticed, and second 61 is refused while
// 60 is allowed. Wrong characters or digit counts fail as invalid characters, and anything after a
// complete time fails as trailing input.
INSTANTIATE_TEST_SUITE_P(
    Refused, DateTimeParse,
    ::testing::Values(ParseCase{"2026-01-14T10:23:45", "premature end of input", false},
                      ParseCase{"", "premature end of input", false},
                      ParseCase{"2026-01", "premature end of input", false},
                      ParseCase{"2026-01-14T10:23:45.", "premature end of input", false},
                      ParseCase{"2026-01-14T10:23:45+02", "premature end of input", false},
                      ParseCase{"2026-13-01T00:00:00Z", "input is out of range", false},
                      ParseCase{"2026-13", "input is out of range", false},
                      ParseCase{"2026-00-01T00:00:00Z", "input is out of range", false},
                      ParseCase{"2026-02-30T00:00:00Z", "input is out of range", false},
                      ParseCase{"2025-02-29T00:00:00Z", "input is out of range", false},
                      ParseCase{"2026-01-14T24:00:00Z", "input is out of range", false},
                      ParseCase{"2026-01-14T10:60:00Z", "input is out of range", false},
                      ParseCase{"2026-01-14T10:00:61Z", "input is out of range", false},
                      ParseCase{"2026-01-14T10:00:00+24:00", "input is out of range", false},
                      ParseCase{"+292277026596-12-04T15:30:08Z", "input is out of range", false},
                      ParseCase{"+292277026596-12-04T15:30:07-00:01", "input is out of range", false},
                      ParseCase{"-292277022657-01-27T08:29:51Z", "input is out of range", false},
                      ParseCase{"+1234567890123-01-01T00:00:00Z", "input is out of range", false},
                      ParseCase{"2026-01-14X10:23:45Z", "input contains invalid characters", false},
                      ParseCase{"2026-1-14T10:23:45Z", "input contains invalid characters", false},
                      ParseCase{"26-01-14T10:23:45Z", "input contains invalid characters", false},
                      ParseCase{"2026-01-14T10:23:45.Z", "input contains invalid characters", false},
                      ParseCase{"2026-01-14T10:23:45UTC", "input contains invalid characters", false},
                      ParseCase{"2026-01-14T10:23:45+0200", "input contains invalid characters", false},
                      ParseCase{"2026-01-14T10:23:45Zjunk", "trailing input", false},
                      ParseCase{"2026-01-14T10:23:45+02:00 ", "trailing input", false}));

TEST(DateTimeParse, KeepsALeapSecond) {
    auto parsed = DateTime::parse_rfc3339("2016-12-31T23:59:60.250Z");
    ASSERT_TRUE(parsed.has_value());
    // The parser keeps the leap second as nanos above one second instead of rolling it into the
    // next minute, so it writes back unchanged.
    EXPECT_EQ(parsed->nanos, 1'250'000'000u);
    EXPECT_EQ(parsed->to_rfc3339(), "2016-12-31T23:59:60.250Z");
}

TEST(DateTimeNow, ComesFromTheSystemClockInUtc) {
    timespec before{};
    clock_gettime(CLOCK_REALTIME, &before);
    const DateTime now = DateTime::now();
    timespec after{};
    clock_gettime(CLOCK_REALTIME, &after);
    // Reading the realtime clock just before and after now() brackets the value, so it must lie
    // between them in DateTime's ordering.
    EXPECT_GE(now, (DateTime{before.tv_sec, static_cast<uint32_t>(before.tv_nsec)}));
    EXPECT_LE(now, (DateTime{after.tv_sec, static_cast<uint32_t>(after.tv_nsec)}));
    EXPECT_LT(now.nanos, 1'000'000'000u);
}

TEST(DateTimeFormat, FormatsLikeStrftimeInUtc) {
    const DateTime time = DateTime::from_civil(2026, 1, 14, 9, 5, 7, 999'000'000);
    // The 999 ms are dropped with no rounding, so the seconds stay 07, and %Z prints UTC whatever
    // the local zone is. %j is the zero-padded day of the year.
    EXPECT_EQ(format_utc(time, "%Y%m%d_%H%M%S"), "20260114_090507");
    EXPECT_EQ(format_utc(time, "%a %j %Z"), "Wed 014 UTC");
}

}  // namespace
}  // namespace oh
