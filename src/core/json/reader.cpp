/*
 * Implements the strict JSON pull reader: a cursor index_ over a viewed byte range, with helpers
 * that each consume one token and report failure as a Status carrying a positioned JsonError.
 * Strings are scanned in plain-byte runs and copied into scratch storage only once an escape
 * appears. Numbers are classified as unsigned, signed or floating, with floats converted by
 * std::from_chars. Skipping uses an explicit bracket stack, while read_value recurses, bounded by
 * enter() and leave(), which bracket each container; parse_json ties read_value to end_of_text.
 */
#include "core/json/reader.h"

#include <array>
#include <charconv>
#include <cmath>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/text/utf8.h"

namespace oh::json {

namespace {

// Bytes a string's fast scan passes over: printable ASCII except '"' and '\\'.
constexpr std::array<bool, 256> make_plain_table() {
    // Bytes 0x20 through 0x7F start true, so DEL passes as plain. Control bytes and every byte at
    // or above 0x80 stay false and send scan_string to its slower checks for control characters
    // and UTF-8.
    std::array<bool, 256> table{};
    for (int c = 0x20; c < 0x80; ++c) table[c] = true;
    table['"'] = false;
    table['\\'] = false;
    return table;
}
constexpr std::array<bool, 256> plain_byte = make_plain_table();

bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Returns -1 for any byte that is not a hex digit of either case.
int hex_value(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string Number::found_text() const {
    switch (kind) {
        case Kind::Unsigned: return found_unsigned(unsigned_value);
        case Kind::Signed: return found_signed(signed_value);
        case Kind::Float: break;
    }
    return found_float(float_value);
}

int JsonReader::skip_whitespace() {
    while (index_ < size_) {
        char c = data_[index_];
        // The byte is widened through unsigned char so that 0xFF gives 255 and cannot be confused
        // with kEnd (-1).
        if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return static_cast<unsigned char>(c);
        ++index_;
    }
    return kEnd;
}

// The column is the count of bytes between the last LF and index: for the bytes a, LF, b, c and
// index 3, line becomes 2, line_start 2 and column 1.
JsonError JsonReader::error_at(std::string_view message, size_t index) const {
    // Only LF breaks lines; a CR is one more byte of its line.
    size_t line = 1;
    size_t line_start = 0;
    for (size_t i = 0; i < index; ++i) {
        if (data_[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    }
    return JsonError{std::string(message), line, index - line_start};
}

JsonError JsonReader::error(std::string_view message) const { return error_at(message, index_); }

JsonError JsonReader::peek_error(std::string_view message) const {
    // At the end there is no looked-at byte to include, so the position stays at size_.
    return error_at(message, index_ < size_ ? index_ + 1 : size_);
}

void JsonReader::fix_position(JsonError& error) const {
    if (error.has_position()) return;
    // The empty message is discarded; only the computed line and column are copied.
    JsonError placed = error_at("", index_);
    error.line = placed.line;
    error.column = placed.column;
}

// Scalars are consumed to learn their text, so the reader moves past them. A malformed scalar
// returns its own syntax failure, which already carries a position, instead of the type failure.
// Brackets are not eaten.
JsonError JsonReader::peek_invalid_type(std::string_view expected) {
    switch (peek()) {
        case 'n':
            eat();
            if (auto status = parse_ident("ull"); !status) return status.error();
            return invalid_type(found_null(), expected);
        case 't':
            eat();
            if (auto status = parse_ident("rue"); !status) return status.error();
            return invalid_type(found_boolean(true), expected);
        case 'f':
            eat();
            if (auto status = parse_ident("alse"); !status) return status.error();
            return invalid_type(found_boolean(false), expected);
        case '-':
        case '0': case '1': case '2': case '3': case '4':
        case '5': case '6': case '7': case '8': case '9': {
            Number number;
            if (auto status = parse_number(number); !status) return status.error();
            return invalid_type(number.found_text(), expected);
        }
        case '"': {
            eat();
            ScratchText scratch;
            std::string_view text;
            if (auto status = parse_string(scratch, text); !status) return status.error();
            return invalid_type(found_string(text), expected);
        }
        case '[': return invalid_type(found_sequence(), expected);
        case '{': return invalid_type(found_map(), expected);
        case kEnd: return peek_error(msg::eof_value);
        default: return peek_error(msg::expected_value);
    }
}

Status JsonReader::parse_ident(std::string_view rest) {
    for (char expected : rest) {
        if (index_ == size_) return fail_with(error(msg::eof_value));
        // The byte is consumed before the comparison, so a mismatch is placed on it: null spelled
        // nxll fails with expected ident at column 2.
        char c = data_[index_++];
        if (c != expected) return fail_with(error(msg::expected_ident));
    }
    return {};
}

Status JsonReader::parse_string(ScratchText& scratch, std::string_view& out) {
    return scan_string(&scratch, &out);
}

Status JsonReader::decode_hex(uint32_t& value) {
    value = 0;
    for (int i = 0; i < 4; ++i) {
        if (index_ == size_) return fail_with(error(msg::eof_string));
        int digit = hex_value(static_cast<unsigned char>(data_[index_]));
        // A non-hex byte is not consumed, so the failure is placed just before it.
        if (digit < 0) return fail_with(error(msg::unexpected_end_of_hex_escape));
        ++index_;
        value = (value << 4) | static_cast<uint32_t>(digit);
    }
    return {};
}

// After the backslash. `scratch` is null while skipping: then only the form is
// checked, and lone surrogates pass.
Status JsonReader::parse_escape(ScratchText* scratch) {
    if (index_ == size_) return fail_with(error(msg::eof_string));
    char c = data_[index_++];
    char plain;
    switch (c) {
        case '"': plain = '"'; break;
        case '\\': plain = '\\'; break;
        case '/': plain = '/'; break;
        case 'b': plain = '\b'; break;
        case 'f': plain = '\f'; break;
        case 'n': plain = '\n'; break;
        case 'r': plain = '\r'; break;
        case 't': plain = '\t'; break;
        case 'u': {
            uint32_t unit = 0;
            if (auto status = decode_hex(unit); !status) return status;
            if (!scratch) return {};
            // A trailing surrogate may only appear as the second half of a pair, which is handled
            // below.
            if (unit >= 0xDC00 && unit <= 0xDFFF) return fail_with(error(msg::invalid_code_point));
            if (unit < 0xD800 || unit > 0xDBFF) {
                scratch->append_code_point(unit);
                return {};
            }
            // A leading surrogate needs a trailing one in the very next escape.
            if (index_ + 1 >= size_) {
                // One byte remains. If it is a backslash, the pair's escape could still have been
                // coming, so the text ran out inside the string; any other byte proves no escape
                // follows.
                if (index_ == size_ || data_[index_] == '\\') return fail_with(error_at(msg::eof_string, size_));
                return fail_with(error(msg::lone_leading_surrogate));
            }
            if (data_[index_] != '\\' || data_[index_ + 1] != 'u')
                return fail_with(error(msg::lone_leading_surrogate));
            index_ += 2;
            uint32_t trailing = 0;
            if (auto status = decode_hex(trailing); !status) return status;
            if (trailing < 0xDC00 || trailing > 0xDFFF) return fail_with(error(msg::lone_leading_surrogate));
            // For D83D then DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            scratch->append_code_point(0x10000 + ((unit - 0xD800) << 10) + (trailing - 0xDC00));
            return {};
        }
        default: return fail_with(error(msg::invalid_escape));
    }
    // Simple escapes only add to scratch while reading; skipping needs the check alone.
    if (scratch) scratch->push_back(plain);
    return {};
}

// After the opening quote. With `out` null the string is only checked (a
// skipped value), and a control character is placed before itself.
Status JsonReader::scan_string(ScratchText* scratch, std::string_view* out) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(data_);
    size_t run_start = index_;
    bool escaped = false;
    for (;;) {
        while (index_ < size_ && plain_byte[bytes[index_]]) ++index_;
        // Running out before the closing quote, even in the middle of a run, is an unterminated
        // string.
        if (index_ == size_) return fail_with(error(msg::eof_string));
        unsigned char c = bytes[index_];
        if (c == '"') {
            if (out) {
                // Once any escape was seen, scratch holds everything before the last run; that run
                // is appended so the view covers the whole decoded string.
                if (escaped) {
                    scratch->append(std::string_view(data_ + run_start, index_ - run_start));
                    *out = scratch->view();
                } else {
                    *out = std::string_view(data_ + run_start, index_ - run_start);
                }
            }
            ++index_;
            return {};
        }
        if (c == '\\') {
            if (out) {
                // The first escape wipes what scratch held from earlier use. Every escape copies
                // the plain run before it, so scratch builds up the decoded text piece by piece.
                if (!escaped) scratch->clear();
                scratch->append(std::string_view(data_ + run_start, index_ - run_start));
            }
            escaped = true;
            ++index_;
            if (auto status = parse_escape(out ? scratch : nullptr); !status) return status;
            // The next plain run begins after the escape's last byte.
            run_start = index_;
            continue;
        }
        if (c < 0x20) {
            if (!out) return fail_with(error(msg::control_character));
            // While reading, the control byte is consumed so the failure's column includes it.
            ++index_;
            return fail_with(error(msg::control_character));
        }
        // A byte that reaches this point is at or above 0x80 and starts a multi-byte UTF-8
        // sequence. A length of 0 means the sequence is malformed, and the failure is placed after
        // its first byte.
        size_t length = utf8::well_formed_length(std::string_view(data_, size_), index_);
        if (length == 0) {
            ++index_;
            return fail_with(error(msg::invalid_code_point));
        }
        index_ += length;
    }
}

// Checks the number grammar while collecting just enough to classify the value; a float itself is
// converted afterwards from the whole consumed slice.
Status JsonReader::parse_number(Number& out) {
    size_t start = index_;
    bool negative = false;
    if (peek() == '-') {
        negative = true;
        eat();
    }
    if (index_ == size_) return fail_with(error(msg::eof_value));
    char first = data_[index_++];
    uint64_t significand = 0;
    bool floating = false;
    bool int_nonzero = false;  // for telling overflow from underflow below
    size_t int_digits = 0;
    if (first == '0') {
        // A leading zero may not be followed by another digit; the failure includes that digit.
        if (is_digit(peek())) return fail_with(peek_error(msg::invalid_number));
        int_digits = 1;
    } else if (first >= '1' && first <= '9') {
        int_nonzero = true;
        significand = static_cast<uint64_t>(first - '0');
        int_digits = 1;
        while (is_digit(peek())) {
            uint64_t digit = static_cast<uint64_t>(data_[index_] - '0');
            // This tests significand * 10 + digit for overflow without computing it.
            // 18446744073709551615 still fits, while one more in the last digit makes the number
            // floating and stops accumulation.
            if (!floating && significand > (UINT64_MAX - digit) / 10) floating = true;
            if (!floating) significand = significand * 10 + digit;
            ++int_digits;
            eat();
        }
    } else {
        return fail_with(error(msg::invalid_number));
    }
    long leading_fraction_zeros = 0;
    if (peek() == '.') {
        eat();
        floating = true;
        size_t digits = 0;
        bool seen_nonzero = false;
        while (is_digit(peek())) {
            if (data_[index_] != '0') seen_nonzero = true;
            if (!seen_nonzero) ++leading_fraction_zeros;
            ++digits;
            eat();
        }
        // A dot must be followed by at least one digit; 1. at the end of text reads as an
        // end-of-value failure.
        if (digits == 0) return fail_with(peek_error(index_ == size_ ? msg::eof_value : msg::invalid_number));
    }
    long exponent = 0;
    if (peek() == 'e' || peek() == 'E') {
        eat();
        floating = true;
        bool exponent_negative = false;
        if (peek() == '+' || peek() == '-') {
            exponent_negative = peek() == '-';
            eat();
        }
        if (index_ == size_) return fail_with(error(msg::eof_value));
        // A byte that is neither sign nor digit is consumed so the failure covers it.
        if (!is_digit(peek())) {
            eat();
            return fail_with(error(msg::invalid_number));
        }
        while (is_digit(peek())) {
            // Accumulation stops once the exponent reaches 1e9. This keeps the long from
            // overflowing while leaving the exponent's sign and scale enough for the range
            // decision below.
            if (exponent < 1'000'000'000) exponent = exponent * 10 + (data_[index_] - '0');
            eat();
        }
        if (exponent_negative) exponent = -exponent;
    }
    if (!floating) {
        if (!negative) {
            out.kind = Number::Kind::Unsigned;
            out.unsigned_value = significand;
            return {};
        }
        // -0 is a floating value, like everything beyond the signed range.
        if (significand != 0 && significand <= (uint64_t{1} << 63)) {
            out.kind = Number::Kind::Signed;
            // The subtraction is done in uint64_t and wraps, so -9223372036854775808 (significand
            // 2^63) lands exactly on INT64_MIN.
            out.signed_value = static_cast<int64_t>(0 - significand);
            return {};
        }
    }
    out.kind = Number::Kind::Float;
    double value = 0.0;
    // std::from_chars reads the sign itself, so the slice starts at the minus.
    auto [end, ec] = std::from_chars(data_ + start, data_ + index_, value);
    (void)end;
    if (ec == std::errc::result_out_of_range) {
        // Out of range is either far above 1 (too large) or far below (rounds to 0).
        long magnitude = int_nonzero ? static_cast<long>(int_digits) : -leading_fraction_zeros;
        if (magnitude + exponent > 0) return fail_with(error(msg::number_out_of_range));
        value = negative ? -0.0 : 0.0;
    }
    out.float_value = value;
    return {};
}

// Uses the same grammar as parse_number without keeping any value. Here every failure, even at the
// end of text, is worded invalid number.
Status JsonReader::ignore_number() {
    if (peek() == '-') eat();
    if (index_ == size_) return fail_with(error(msg::invalid_number));
    char first = data_[index_++];
    if (first == '0') {
        if (is_digit(peek())) return fail_with(peek_error(msg::invalid_number));
    } else if (first >= '1' && first <= '9') {
        while (is_digit(peek())) eat();
    } else {
        return fail_with(error(msg::invalid_number));
    }
    if (peek() == '.') {
        eat();
        if (!is_digit(peek())) return fail_with(peek_error(msg::invalid_number));
        while (is_digit(peek())) eat();
    }
    if (peek() == 'e' || peek() == 'E') {
        eat();
        if (peek() == '+' || peek() == '-') eat();
        if (index_ == size_) return fail_with(error(msg::invalid_number));
        if (!is_digit(data_[index_++])) return fail_with(error(msg::invalid_number));
        while (is_digit(peek())) eat();
    }
    return {};
}

Status JsonReader::ignore_value() {
    // An explicit stack of open brackets: skipped values may nest arbitrarily deep.
    std::vector<char> open;
    for (;;) {
        int c = skip_whitespace();
        bool opened = false;
        switch (c) {
            case kEnd: return fail_with(peek_error(msg::eof_value));
            case 'n':
                eat();
                if (auto status = parse_ident("ull"); !status) return status;
                break;
            case 't':
                eat();
                if (auto status = parse_ident("rue"); !status) return status;
                break;
            case 'f':
                eat();
                if (auto status = parse_ident("alse"); !status) return status;
                break;
            case '-':
            case '0': case '1': case '2': case '3': case '4':
            case '5': case '6': case '7': case '8': case '9':
                if (auto status = ignore_number(); !status) return status;
                break;
            case '"':
                eat();
                if (auto status = scan_string(nullptr, nullptr); !status) return status;
                break;
            case '[':
            case '{':
                eat();
                open.push_back(static_cast<char>(c));
                opened = true;
                break;
            default: return fail_with(peek_error(msg::expected_value));
        }
        // A scalar with no open bracket is the whole value.
        if (!opened && open.empty()) return {};
        // After a value (or an opening bracket): a comma, or closing brackets.
        bool accept_comma = !opened;
        for (;;) {
            char frame = open.back();
            int next = skip_whitespace();
            if (next == ',' && accept_comma) {
                eat();
                break;
            }
            // A closing bracket must match the innermost open one; after it, the parent container
            // expects a comma or its own close.
            if ((next == ']' && frame == '[') || (next == '}' && frame == '{')) {
                eat();
                open.pop_back();
                if (open.empty()) return {};
                accept_comma = true;
                continue;
            }
            if (next == kEnd) return fail_with(peek_error(frame == '[' ? msg::eof_list : msg::eof_object));
            if (accept_comma)
                return fail_with(
                    peek_error(frame == '[' ? msg::expected_list_comma_or_end : msg::expected_object_comma_or_end));
            // Only reached just after an opening bracket; the byte there is left for the key or
            // value reading below.
            break;
        }
        // In an object every member starts with a key string and a colon; the next loop turn then
        // reads its value.
        if (open.back() == '{') {
            int quote = skip_whitespace();
            if (quote == kEnd) return fail_with(peek_error(msg::eof_object));
            if (quote != '"') return fail_with(peek_error(msg::key_must_be_string));
            eat();
            if (auto status = scan_string(nullptr, nullptr); !status) return status;
            int colon = skip_whitespace();
            if (colon == kEnd) return fail_with(peek_error(msg::eof_object));
            if (colon != ':') return fail_with(peek_error(msg::expected_colon));
            eat();
        }
    }
}

Status JsonReader::enter() {
    // The counter starts at kDepthLimit and drops before the test, so the 128th nested container
    // fails and 127 levels pass.
    if (--remaining_depth_ == 0) return fail_with(peek_error(msg::recursion_limit));
    return {};
}

Status JsonReader::next_element(bool& first, bool& has_next) {
    int c = skip_whitespace();
    if (c == ']') {
        has_next = false;
        return {};
    }
    if (c == kEnd) return fail_with(peek_error(msg::eof_list));
    // The first element needs no comma; the byte found is left for read_value.
    if (first) {
        first = false;
        has_next = true;
        return {};
    }
    if (c != ',') return fail_with(peek_error(msg::expected_list_comma_or_end));
    eat();
    c = skip_whitespace();
    // A comma must be followed by a value, so [1,] is a trailing comma.
    if (c == ']') return fail_with(peek_error(msg::trailing_comma));
    if (c == kEnd) return fail_with(peek_error(msg::eof_value));
    has_next = true;
    return {};
}

Status JsonReader::next_key(bool& first, bool& has_next, ScratchText& scratch, std::string_view& key) {
    int c = skip_whitespace();
    if (c == '}') {
        has_next = false;
        return {};
    }
    if (c == kEnd) return fail_with(peek_error(msg::eof_object));
    if (first) {
        first = false;
    } else {
        if (c != ',') return fail_with(peek_error(msg::expected_object_comma_or_end));
        eat();
        c = skip_whitespace();
        if (c == '}') return fail_with(peek_error(msg::trailing_comma));
        if (c == kEnd) return fail_with(peek_error(msg::eof_value));
    }
    if (c != '"') return fail_with(peek_error(msg::key_must_be_string));
    eat();
    has_next = true;
    // The key view may point into scratch, which the next key read overwrites.
    return parse_string(scratch, key);
}

Status JsonReader::object_colon() {
    int c = skip_whitespace();
    if (c == ':') {
        eat();
        return {};
    }
    return fail_with(peek_error(c == kEnd ? msg::eof_object : msg::expected_colon));
}

Status JsonReader::end_array() {
    int c = skip_whitespace();
    if (c == ']') {
        eat();
        return {};
    }
    // A comma here means the caller stopped before the array did: ,] is named a trailing comma,
    // and anything else is named trailing characters.
    if (c == ',') {
        eat();
        int after = skip_whitespace();
        return fail_with(peek_error(after == ']' ? msg::trailing_comma : msg::trailing_characters));
    }
    return fail_with(peek_error(c == kEnd ? msg::eof_list : msg::trailing_characters));
}

Status JsonReader::end_object() {
    int c = skip_whitespace();
    if (c == '}') {
        eat();
        return {};
    }
    // Any comma before the close is named a trailing comma.
    if (c == ',') return fail_with(peek_error(msg::trailing_comma));
    return fail_with(peek_error(c == kEnd ? msg::eof_object : msg::trailing_characters));
}

Status JsonReader::end_of_text() {
    if (skip_whitespace() != kEnd) return fail_with(peek_error(msg::trailing_characters));
    return {};
}

Status JsonReader::read_value(nlohmann::json& out) {
    Status status;
    switch (skip_whitespace()) {
        case kEnd: return fail_with(peek_error(msg::eof_value));
        case 'n':
            eat();
            status = parse_ident("ull");
            out = nullptr;
            break;
        case 't':
            eat();
            status = parse_ident("rue");
            out = true;
            break;
        case 'f':
            eat();
            status = parse_ident("alse");
            out = false;
            break;
        case '-':
        case '0': case '1': case '2': case '3': case '4':
        case '5': case '6': case '7': case '8': case '9': {
            Number number;
            status = parse_number(number);
            if (status) {
                switch (number.kind) {
                    case Number::Kind::Unsigned: out = number.unsigned_value; break;
                    case Number::Kind::Signed: out = number.signed_value; break;
                    case Number::Kind::Float: out = number.float_value; break;
                }
            }
            break;
        }
        case '"': {
            eat();
            ScratchText scratch;
            std::string_view text;
            status = parse_string(scratch, text);
            if (status) out = std::string(text);
            break;
        }
        case '[': {
            // enter() fails before the bracket is eaten, so the depth failure is placed on the
            // bracket itself.
            if (auto entered = enter(); !entered) return entered;
            eat();
            out = nlohmann::json::array();
            bool first = true;
            for (;;) {
                bool has_next = false;
                status = next_element(first, has_next);
                if (!status || !has_next) break;
                nlohmann::json element;
                status = read_value(element);
                if (!status) break;
                out.push_back(std::move(element));
            }
            // The closing step and leave() run even after a failed element, keeping enter and
            // leave paired; the first failure is the one returned.
            Status closing = end_array();
            leave();
            if (status) status = closing;
            break;
        }
        case '{': {
            if (auto entered = enter(); !entered) return entered;
            eat();
            out = nlohmann::json::object();
            auto& members = out.get_ref<nlohmann::json::object_t&>();
            bool first = true;
            ScratchText scratch;
            for (;;) {
                bool has_next = false;
                std::string_view key;
                status = next_key(first, has_next, scratch, key);
                if (!status || !has_next) break;
                std::string name(key);
                status = object_colon();
                if (!status) break;
                nlohmann::json member;
                status = read_value(member);
                if (!status) break;
                // Stored objects keep their keys in byte order, so each one
                // belongs at the end: a hint there makes it constant time. A
                // repeated key takes the later value.
                const size_t before = members.size();
                auto at = members.try_emplace(members.end(), std::move(name), std::move(member));
                // std::map::try_emplace does not move its arguments when the key exists, so member
                // is still whole for the overwrite; an unchanged size signals that case.
                if (members.size() == before) at->second = std::move(member);
            }
            Status closing = end_object();
            leave();
            if (status) status = closing;
            break;
        }
        default: return fail_with(peek_error(msg::expected_value));
    }
    // Any failure that arrives without a position is placed where the reader now stands.
    if (!status) fix_position(status.error());
    return status;
}

std::expected<nlohmann::json, JsonError> parse_json(std::string_view text) {
    JsonReader reader(text);
    nlohmann::json value;
    if (auto status = reader.read_value(value); !status) return std::unexpected(status.error());
    if (auto status = reader.end_of_text(); !status) return std::unexpected(status.error());
    return value;
}

}  // namespace oh::json
