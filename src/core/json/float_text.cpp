/*
 * Turns a double into JSON number text: non-finite values become null, zeros keep their sign, and
 * every other value takes the shortest round-trip digits from std::to_chars in scientific form.
 * Those digits are then laid out in plain, leading-zero or exponent form, chosen by where the
 * decimal point falls. float_text wraps the appending form.
 */
#include "core/json/float_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

namespace oh::json {

void append_float_text(std::string& out, double value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    if (value == 0.0) {
        out += std::signbit(value) ? "-0.0" : "0.0";
        return;
    }
    // Scientific form is the shortest round trip: "d.ddde+XX". Take its digits and
    // exponent apart and lay them out again.
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    (void)ec;
    std::string_view text(buffer, static_cast<size_t>(end - buffer));
    bool negative = false;
    if (text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    size_t e_at = text.find('e');
    std::string digits;
    digits.reserve(20);
    for (char c : text.substr(0, e_at))
        if (c != '.') digits += c;
    int exponent = std::atoi(std::string(text.substr(e_at + 1)).c_str());
    // value = 0.d1d2...dn * 10^point
    int point = exponent + 1;
    int count = static_cast<int>(digits.size());

    if (negative) out += '-';
    if (point > 0 && point <= 16) {
        // Whole numbers are padded with zeros and end in .0: 1e+02 gives 100.0.
        if (count <= point) {
            out += digits;
            out.append(static_cast<size_t>(point - count), '0');
            out += ".0";
        } else {
            out.append(digits, 0, static_cast<size_t>(point));
            out += '.';
            out.append(digits, static_cast<size_t>(point));
        }
    } else if (point > -5 && point <= 0) {
        out += "0.";
        out.append(static_cast<size_t>(-point), '0');
        out += digits;
    } else {
        out += digits[0];
        if (count > 1) {
            out += '.';
            out.append(digits, 1);
        }
        out += 'e';
        out += std::to_string(point - 1);
    }
}

std::string float_text(double value) {
    std::string out;
    append_float_text(out, value);
    return out;
}

}  // namespace oh::json
