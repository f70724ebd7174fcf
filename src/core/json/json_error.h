// A JSON reading failure: its message and, when it was read from text, the line
// and column where the reader stopped. Shown as "<message> at line L column C",
// or the message alone when it came from an already parsed value.
//
// The builders below make the messages that typed reading produces, so that the
// text reader and the parsed-value reader word them identically.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "core/error.h"

namespace oh::json {

struct JsonError {
    std::string message;
    size_t line = 0;  // 0: no position (read from a parsed value, or not placed yet)
    size_t column = 0;

    bool has_position() const { return line != 0; }
    std::string display() const;
    AppError to_app_error() const { return AppError::serialization(display()); }

    friend bool operator==(const JsonError&, const JsonError&) = default;
};

// The texts of what was found, for "invalid type: <found>, expected ...".
std::string found_null();
std::string found_boolean(bool value);
std::string found_unsigned(uint64_t value);
std::string found_signed(int64_t value);
std::string found_float(double value);
std::string found_string(std::string_view value);
inline std::string found_sequence() { return "sequence"; }
inline std::string found_map() { return "map"; }
// The found text of a parsed value of any type.
std::string found_value(const nlohmann::json& value);

JsonError invalid_type(std::string_view found, std::string_view expected);
JsonError invalid_value(std::string_view found, std::string_view expected);
JsonError invalid_length(size_t count, std::string_view expected);
JsonError missing_field(std::string_view key);
JsonError duplicate_field(std::string_view key);
// "unknown variant `x`, expected one of `a`, `b`"; `names` in declaration order.
template <class Names>
JsonError unknown_variant(std::string_view name, const Names& names) {
    std::string text = "unknown variant `";
    text += name;
    text += "`, expected one of ";
    bool first = true;
    for (std::string_view known : names) {
        if (!first) text += ", ";
        first = false;
        text += '`';
        text += known;
        text += '`';
    }
    return JsonError{std::move(text)};
}

// The messages of malformed JSON text.
namespace msg {
inline constexpr std::string_view eof_list = "EOF while parsing a list";
inline constexpr std::string_view eof_object = "EOF while parsing an object";
inline constexpr std::string_view eof_string = "EOF while parsing a string";
inline constexpr std::string_view eof_value = "EOF while parsing a value";
inline constexpr std::string_view expected_colon = "expected `:`";
inline constexpr std::string_view expected_list_comma_or_end = "expected `,` or `]`";
inline constexpr std::string_view expected_object_comma_or_end = "expected `,` or `}`";
inline constexpr std::string_view expected_ident = "expected ident";
inline constexpr std::string_view expected_value = "expected value";
inline constexpr std::string_view invalid_escape = "invalid escape";
inline constexpr std::string_view invalid_number = "invalid number";
inline constexpr std::string_view number_out_of_range = "number out of range";
inline constexpr std::string_view invalid_code_point = "invalid unicode code point";
inline constexpr std::string_view control_character =
    "control character (\\u0000-\\u001F) found while parsing a string";
inline constexpr std::string_view key_must_be_string = "key must be a string";
inline constexpr std::string_view lone_leading_surrogate = "lone leading surrogate in hex escape";
inline constexpr std::string_view trailing_comma = "trailing comma";
inline constexpr std::string_view trailing_characters = "trailing characters";
inline constexpr std::string_view unexpected_end_of_hex_escape = "unexpected end of hex escape";
inline constexpr std::string_view recursion_limit = "recursion limit exceeded";
}  // namespace msg

}  // namespace oh::json
