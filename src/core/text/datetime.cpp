/*
 * Converts between DateTime's count of seconds and nanoseconds and calendar fields, writes the RFC
 * 3339 and readable forms, and reads RFC 3339 text. Formatting goes from DateTime through to_civil
 * to a Civil record and then to the append_* helpers. Parsing goes through Rfc3339Scanner, which
 * walks the text once with a single position; each step gives a message or nothing, and
 * days_from_civil then turns the fields back into seconds. format_utc reuses Civil to fill a
 * std::tm for strftime.
 */
#include "core/text/datetime.h"

#include <array>
#include <cstdint>
#include <ctime>
#include <optional>

namespace oh {
namespace {

constexpr int64_t kSecondsPerDay = 86'400;
constexpr uint32_t kNanosPerSecond = 1'000'000'000;

// Days since 1970-01-01 of a proleptic Gregorian date; exact for every int64
// year whose day count fits (H. Hinnant's days_from_civil).
int64_t days_from_civil(int64_t year, unsigned month, unsigned day) {
    // The calendar is shifted to start in March so that a leap day falls at the end of the year.
    // January and February therefore count in the previous year: February 2024 is taken as month
    // 11 (counting from 0) of 2023.
    year -= month <= 2 ? 1 : 0;
    // This is floor division by 400 for negative years. For example, year -1 gives (-1 - 399) /
    // 400 = -1, not 0.
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t year_of_era = year - era * 400;
    // (153 * m + 2) / 5 counts the days before shifted month m. March (m = 0) gives 0 and April (m
    // = 1) gives 31.
    const int64_t day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    // 719'468 is the count for 1970-01-01, so the epoch maps to 0. Worked through, 1970-01-01
    // becomes year 1969, era 4, year_of_era 369, day_of_year 306 and day_of_era 135'080, and 4 *
    // 146'097 + 135'080 = 719'468.
    return era * 146'097 + day_of_era - 719'468;
}

struct Civil {
    int64_t year;
    unsigned month, day, hour, minute, second;
    uint32_t fraction_nanos;
    unsigned day_of_week;  // 0 = Sunday
    unsigned day_of_year;  // 0-based
};

// Rounds toward negative infinity. floor_div(-1, 86'400) is -1 while -1 / 86'400 is 0, so one
// second before the epoch lands on day -1.
int64_t floor_div(int64_t a, int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

bool is_leap_year(int64_t year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// month must be 1..12, because it indexes kDays[month - 1].
unsigned days_in_month(int64_t year, unsigned month) {
    static constexpr std::array<unsigned, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && is_leap_year(year) ? 29 : kDays[month - 1];
}

Civil to_civil(const DateTime& time) {
    const int64_t days = floor_div(time.seconds, kSecondsPerDay);
    int64_t second_of_day = time.seconds % kSecondsPerDay;  // days * 86400 itself may not fit
    // For a negative count the remainder is negative. For example, -1 gives -1 + 86'400 = 86'399,
    // which is 23:59:59 on 1969-12-31.
    if (second_of_day < 0) second_of_day += kSecondsPerDay;

    // civil_from_days
    const int64_t z = days + 719'468;
    // This inverts days_from_civil: z counts days from the same March-based origin, and the era is
    // floored the same way.
    const int64_t era = (z >= 0 ? z : z - 146'096) / 146'097;
    const int64_t day_of_era = z - era * 146'097;
    // The three divisions remove the leap days inside an era, so day_of_era maps to a year 0..399
    // of that era.
    const int64_t year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36'524 - day_of_era / 146'096) / 365;
    const int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const int64_t mp = (5 * day_of_year + 2) / 153;
    const unsigned day = static_cast<unsigned>(day_of_year - (153 * mp + 2) / 5 + 1);
    // mp counts months from March (0) to February (11), and this maps it back to 1..12.
    const unsigned month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
    // January and February belong to the next calendar year, because the shifted year started the
    // March before.
    const int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);

    Civil civil{};
    civil.year = year;
    civil.month = month;
    civil.day = day;
    civil.hour = static_cast<unsigned>(second_of_day / 3600);
    civil.minute = static_cast<unsigned>(second_of_day / 60 % 60);
    civil.second = static_cast<unsigned>(second_of_day % 60);
    civil.fraction_nanos = time.nanos;
    // For example, nanos of 1'500'000'000 at 23:59:59 show as 23:59:60.5.
    if (time.nanos >= kNanosPerSecond) {  // a leap second shows as :60
        civil.second += 1;
        civil.fraction_nanos = time.nanos - kNanosPerSecond;
    }
    // The modulo of a negative count lies in -6..6, and adding 11 keeps it non-negative. Day -1
    // gives 10 % 7 = 3, which is a Wednesday.
    civil.day_of_week = static_cast<unsigned>((days % 7 + 11) % 7);  // 1970-01-01 was a Thursday
    // days is taken relative to January 1 of the same year, so the result counts from 0.
    civil.day_of_year = static_cast<unsigned>(days - days_from_civil(year, 1, 1));
    return civil;
}

// Digits are collected last-first and then written in reverse. width is a minimum: 7 with width 2
// writes "07", and 12345 with width 4 writes "12345". The 24-byte buffer holds the 20 digits of
// any uint64_t.
void append_digits(std::string& out, uint64_t value, int width) {
    std::array<char, 24> buffer{};
    int length = 0;
    do {
        buffer[length++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (int pad = length; pad < width; ++pad) out += '0';
    while (length > 0) out += buffer[--length];
}

// Picks the shortest exact fraction. 500'000'000 writes ".500", 1'000 writes ".000001", and
// 123'456'700 writes ".123456700". Zero writes nothing.
void append_fraction(std::string& out, uint32_t nanos) {
    if (nanos == 0) return;
    out += '.';
    if (nanos % 1'000'000 == 0) {
        append_digits(out, nanos / 1'000'000, 3);
    } else if (nanos % 1'000 == 0) {
        append_digits(out, nanos / 1'000, 6);
    } else {
        append_digits(out, nanos, 9);
    }
}

void append_date(std::string& out, const Civil& civil) {
    if (civil.year >= 0 && civil.year <= 9999) {
        append_digits(out, static_cast<uint64_t>(civil.year), 4);
    } else {
        // -(year + 1) + 1 turns even INT64_MIN into its magnitude without overflow. For example,
        // -44 is written "-0044" and 10000 is written "+10000".
        out += civil.year < 0 ? '-' : '+';
        const uint64_t magnitude =
            civil.year < 0 ? static_cast<uint64_t>(-(civil.year + 1)) + 1 : static_cast<uint64_t>(civil.year);
        append_digits(out, magnitude, 4);
    }
    out += '-';
    append_digits(out, civil.month, 2);
    out += '-';
    append_digits(out, civil.day, 2);
}

void append_time(std::string& out, const Civil& civil) {
    append_digits(out, civil.hour, 2);
    out += ':';
    append_digits(out, civil.minute, 2);
    out += ':';
    append_digits(out, civil.second, 2);
    append_fraction(out, civil.fraction_nanos);
}

// The reader's messages, worded as users of our data files already see them.
// Two more exist in that family, "no possible date and time matching input" and
// "input is not enough for unique date and time"; the fixed layout below cannot
// produce them, since every field is required and means one thing only.
constexpr std::string_view kOutOfRange = "input is out of range";
constexpr std::string_view kInvalid = "input contains invalid characters";
constexpr std::string_view kTooShort = "premature end of input";
constexpr std::string_view kTrailing = "trailing input";

// Enough digits for every year the seconds count reaches (about 2.9e11);
// longer years are out of range whatever their value.
constexpr int kMaxYearDigits = 12;

// Reads the fixed layout field by field. Each scan_* and expect call either advances position_ or
// returns a message, and the first message ends the scan.
class Rfc3339Scanner {
public:
    explicit Rfc3339Scanner(std::string_view text) : text_(text) {}

    std::expected<DateTime, std::string> scan() {
        int64_t year = 0;
        unsigned month = 0, day = 0, hour = 0, minute = 0, second = 0;
        uint32_t nanos = 0;
        if (auto failure = scan_year(year)) return fail_with(*failure);
        if (auto failure = expect("-")) return fail_with(*failure);
        if (auto failure = scan_field(month, 1, 12)) return fail_with(*failure);
        if (auto failure = expect("-")) return fail_with(*failure);
        if (auto failure = scan_field(day, 1, 31)) return fail_with(*failure);
        // RFC 3339 lets "T" be lower case, and a space stand for it.
        if (auto failure = expect("Tt ")) return fail_with(*failure);
        if (auto failure = scan_field(hour, 0, 23)) return fail_with(*failure);
        if (auto failure = expect(":")) return fail_with(*failure);
        if (auto failure = scan_field(minute, 0, 59)) return fail_with(*failure);
        if (auto failure = expect(":")) return fail_with(*failure);
        if (auto failure = scan_field(second, 0, 60)) return fail_with(*failure);
        if (auto failure = scan_fraction(nanos)) return fail_with(*failure);
        int64_t offset_seconds = 0;
        if (auto failure = scan_offset(offset_seconds)) return fail_with(*failure);
        // Trailing text is checked before the day-of-month check, so "2023-02-29Zx" reports
        // trailing input.
        if (position_ != text_.size()) return fail_with(kTrailing);
        // Days were checked only against 1..31 so far. "2023-02-29" fails here because 29 > 28.
        if (day > days_in_month(year, month)) return fail_with(kOutOfRange);

        // A leap second is counted as second 59 with an extra 1'000'000'000 nanoseconds. to_civil
        // then shows it as :60 again.
        const bool leap_second = second == 60;
        // Wide arithmetic: the largest years sit at the edge of the seconds count.
        const __int128 seconds = static_cast<__int128>(days_from_civil(year, month, day)) * kSecondsPerDay +
                                 hour * 3600 + minute * 60 + (leap_second ? 59 : second) - offset_seconds;
        if (seconds < INT64_MIN || seconds > INT64_MAX) return fail_with(kOutOfRange);
        DateTime time{static_cast<int64_t>(seconds), nanos};
        if (leap_second) time.nanos += kNanosPerSecond;
        return time;
    }

private:
    using Failure = std::optional<std::string_view>;

    static std::expected<DateTime, std::string> fail_with(std::string_view message) {
        return std::unexpected(std::string(message));
    }

    bool at_end() const { return position_ >= text_.size(); }
    // This must only be called when at_end() is false.
    char peek() const { return text_[position_]; }
    static bool is_digit(char c) { return c >= '0' && c <= '9'; }

    // Consumes exactly one character, which must be one of those in `allowed`.
    Failure expect(std::string_view allowed) {
        if (at_end()) return kTooShort;
        if (allowed.find(peek()) == std::string_view::npos) return kInvalid;
        ++position_;
        return std::nullopt;
    }

    // Reads exactly `count` digits, so "7-" as a month is invalid rather than 7.
    Failure scan_digits(unsigned& value, int count) {
        value = 0;
        for (int i = 0; i < count; ++i) {
            if (at_end()) return kTooShort;
            if (!is_digit(peek())) return kInvalid;
            value = value * 10 + static_cast<unsigned>(peek() - '0');
            ++position_;
        }
        return std::nullopt;
    }

    // Every field here is exactly two digits, and the range is checked only after both digits are
    // read.
    Failure scan_field(unsigned& value, unsigned low, unsigned high) {
        if (auto failure = scan_digits(value, 2)) return failure;
        if (value < low || value > high) return kOutOfRange;
        return std::nullopt;
    }

    // Four digits, or a sign and at least four (the form years outside 0-9999 are written in).
    Failure scan_year(int64_t& year) {
        if (at_end()) return kTooShort;
        bool negative = false;
        bool signed_year = false;
        if (peek() == '+' || peek() == '-') {
            negative = peek() == '-';
            signed_year = true;
            ++position_;
        }
        int digits = 0;
        int64_t value = 0;
        // An unsigned year stops after four digits, so "20261-01-01" fails at the "-" that is
        // expected next. A signed year takes any number of digits up to the limit.
        while (!at_end() && is_digit(peek()) && (signed_year || digits < 4)) {
            // Twelve digits are at most 999'999'999'999, so value cannot overflow int64_t before
            // this check fires.
            if (digits == kMaxYearDigits) return kOutOfRange;
            value = value * 10 + (peek() - '0');
            ++digits;
            ++position_;
        }
        // "+123" at the end of the text is too short, while "+123-" is invalid.
        if (digits < 4) return at_end() ? kTooShort : kInvalid;
        year = negative ? -value : value;
        return std::nullopt;
    }

    // Optional "." and one or more digits; digits past the ninth are below the clock's reach.
    Failure scan_fraction(uint32_t& nanos) {
        nanos = 0;
        if (at_end() || peek() != '.') return std::nullopt;
        ++position_;
        if (at_end()) return kTooShort;
        if (!is_digit(peek())) return kInvalid;
        // The first digit is worth 100'000'000 ns. For example, ".5" gives 500'000'000. After nine
        // digits scale is 0, so further digits are consumed but add nothing.
        uint32_t scale = 100'000'000;
        while (!at_end() && is_digit(peek())) {
            nanos += static_cast<uint32_t>(peek() - '0') * scale;
            scale /= 10;
            ++position_;
        }
        return std::nullopt;
    }

    Failure scan_offset(int64_t& offset_seconds) {
        offset_seconds = 0;
        // An offset is required, so text that ends after the seconds reports premature end of
        // input.
        if (at_end()) return kTooShort;
        const char c = peek();
        if (c == 'Z' || c == 'z') {
            ++position_;
            return std::nullopt;
        }
        if (c != '+' && c != '-') return kInvalid;
        ++position_;
        unsigned hours = 0, minutes = 0;
        if (auto failure = scan_field(hours, 0, 23)) return failure;
        if (auto failure = expect(":")) return failure;
        if (auto failure = scan_field(minutes, 0, 59)) return failure;
        // A "-hh:mm" offset is negative: -05:30 gives -19'800, which scan() subtracts.
        offset_seconds = (c == '-' ? -1 : 1) * static_cast<int64_t>(hours * 3600 + minutes * 60);
        return std::nullopt;
    }

    std::string_view text_;
    size_t position_ = 0;
};

}  // namespace

DateTime DateTime::now() {
    timespec spec{};
    // tv_nsec lies in 0..999'999'999, so now() never produces the leap-second range of nanos.
    clock_gettime(CLOCK_REALTIME, &spec);
    return DateTime{static_cast<int64_t>(spec.tv_sec), static_cast<uint32_t>(spec.tv_nsec)};
}

DateTime DateTime::from_civil(int64_t year, unsigned month, unsigned day, unsigned hour, unsigned minute,
                              unsigned second, uint32_t nanos) {
    // The fields go into the sum as given, so month must be 1..12 for days_from_civil's month
    // arithmetic.
    const int64_t days = days_from_civil(year, month, day);
    return DateTime{days * kSecondsPerDay + hour * 3600 + minute * 60 + second, nanos};
}

std::string DateTime::to_rfc3339() const {
    const Civil civil = to_civil(*this);
    std::string out;
    // 32 bytes cover a four-digit year with nine fraction digits, which is 30 characters.
    out.reserve(32);
    append_date(out, civil);
    out += 'T';
    append_time(out, civil);
    out += 'Z';
    return out;
}

std::string DateTime::to_readable() const {
    const Civil civil = to_civil(*this);
    std::string out;
    // The readable form of the same time is 33 characters.
    out.reserve(36);
    append_date(out, civil);
    out += ' ';
    append_time(out, civil);
    out += " UTC";
    return out;
}

std::expected<DateTime, std::string> DateTime::parse_rfc3339(std::string_view text) {
    return Rfc3339Scanner(text).scan();
}

std::string format_utc(const DateTime& time, const char* strftime_format) {
    // std::tm counts years from 1900 and months from 0. Both fields are shifted here, and weekday
    // and day of year come from Civil.
    const Civil civil = to_civil(time);
    std::tm fields{};
    fields.tm_year = static_cast<int>(civil.year - 1900);
    fields.tm_mon = static_cast<int>(civil.month - 1);
    fields.tm_mday = static_cast<int>(civil.day);
    fields.tm_hour = static_cast<int>(civil.hour);
    fields.tm_min = static_cast<int>(civil.minute);
    fields.tm_sec = static_cast<int>(civil.second);
    fields.tm_wday = static_cast<int>(civil.day_of_week);
    fields.tm_yday = static_cast<int>(civil.day_of_year);
    // tm_zone is filled so that %Z prints "UTC". Fields not set here stay zero from the
    // initializer.
    fields.tm_zone = "UTC";
    std::array<char, 512> buffer{};
    const size_t length = std::strftime(buffer.data(), buffer.size(), strftime_format, &fields);
    // strftime returns 0 when the result would not fit in 512 bytes, and the string is then empty.
    return std::string(buffer.data(), length);
}

}  // namespace oh
