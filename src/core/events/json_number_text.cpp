/*
 * Integers are written in decimal; any other number goes through float_text, which takes to_chars'
 * shortest scientific digits and places the decimal point itself.
 */
#include "core/events/json_number_text.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace oh {
namespace {

// Shortest round-trip digits from to_chars' scientific form, laid out as plain
// decimal for ordinary magnitudes and as d.ddde<exp> beyond them.
std::string float_text(double value) {
    // Non-finite doubles have no JSON form and become null; zero is handled apart so its sign
    // survives as "-0.0".
    if (!std::isfinite(value)) return "null";
    if (value == 0.0) return std::signbit(value) ? "-0.0" : "0.0";

    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    (void)ec;  // 64 bytes always hold a double's scientific form
    std::string_view scientific(buffer, static_cast<std::size_t>(end - buffer));

    std::string out;
    if (scientific.front() == '-') {
        out += '-';
        scientific.remove_prefix(1);
    }
    const std::size_t e = scientific.find('e');
    std::string digits;
    for (char c : scientific.substr(0, e)) {
        if (c != '.') digits += c;
    }
    int exponent = 0;
    std::string_view exponent_text = scientific.substr(e + 1);
    if (exponent_text.front() == '+') exponent_text.remove_prefix(1);
    std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);

    // value = 0.d1d2...dn x 10^point
    const int point = exponent + 1;
    const int count = static_cast<int>(digits.size());
    if (point > 0 && point <= 16) {
        // Fewer digits than the point are padded with zeros: 100 gives digits "1", point 3, so
        // "100.0".
        if (count <= point) {
            out += digits;
            out.append(static_cast<std::size_t>(point - count), '0');
            out += ".0";
        } else {
            out += digits.substr(0, static_cast<std::size_t>(point));
            out += '.';
            out += digits.substr(static_cast<std::size_t>(point));
        }
    } else if (point > -5 && point <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    } else {
        out += digits.front();
        if (count > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += 'e';
        out += std::to_string(point - 1);
    }
    return out;
}

}  // namespace

std::string json_number_text(const nlohmann::json& value) {
    // Unsigned is tested first because is_number_integer is also true for unsigned values, and one
    // above the int64 range would not fit get<int64_t>.
    if (value.is_number_unsigned()) return std::to_string(value.get<uint64_t>());
    if (value.is_number_integer()) return std::to_string(value.get<int64_t>());
    return float_text(value.get<double>());
}

}  // namespace oh
