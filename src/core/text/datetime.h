// UTC date-times with nanosecond precision and their three text forms:
//   JSON form      2026-01-14T10:23:45.123456700Z   (inside a JSON string)
//   debug form     the same text, unquoted
//   readable form  2026-01-14 10:23:45.123456700 UTC
// The fraction is empty, or 3, 6 or 9 digits: the shortest that is exact.
#pragma once

#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace oh {

struct DateTime {
    // Seconds since 1970-01-01T00:00:00Z (negative before), and the nanoseconds
    // into that second: 0..999'999'999, or up to 1'999'999'999 in a leap second.
    int64_t seconds = 0;
    uint32_t nanos = 0;

    static DateTime now();  // the system clock, UTC, at its full precision
    static DateTime from_civil(int64_t year, unsigned month, unsigned day, unsigned hour, unsigned minute,
                               unsigned second, uint32_t nanos = 0);

    std::string to_rfc3339() const;   // JSON and debug form, without quotes
    std::string to_readable() const;  // "date time UTC"

    // Reads RFC 3339 (offset "Z" or +hh:mm/-hh:mm, converted to UTC). On failure
    // gives the reader's message, e.g. "premature end of input".
    static std::expected<DateTime, std::string> parse_rfc3339(std::string_view text);

    friend auto operator<=>(const DateTime&, const DateTime&) = default;
};

// strftime-style formatting of the UTC time (used for file names).
std::string format_utc(const DateTime& time, const char* strftime_format);

}  // namespace oh
