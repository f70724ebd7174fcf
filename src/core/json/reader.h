// A strict pull reader over JSON text, and whole-text parsing into a free value.
//
// The reader walks the bytes once, without building anything unless asked, and
// fails with the program's JSON failure texts placed at the line and column
// where it stopped (lines from 1; the column counts the bytes of that line up
// to and including the byte it stopped at, 0 before the first). Two placings:
// error() covers what has been consumed, peek_error() also the byte looked at.
// Typed reading (typed.h) drives it; most code only needs parse_json().
//
// Nesting of arrays and objects that are read (records, lists, free values) is
// limited to 127 levels; values that are skipped are skipped without recursion,
// at any depth.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "core/json/json_error.h"
#include "core/json/scratch_text.h"

namespace oh::json {

using Status = std::expected<void, JsonError>;

inline Status fail_with(JsonError error) { return std::unexpected<JsonError>(std::move(error)); }

// A JSON number as read: an integer without fraction or exponent within the
// 64-bit ranges, or else a floating value.
struct Number {
    enum class Kind { Unsigned, Signed, Float };
    Kind kind = Kind::Unsigned;
    uint64_t unsigned_value = 0;
    int64_t signed_value = 0;  // always negative
    double float_value = 0.0;

    std::string found_text() const;
};

class JsonReader {
public:
    static constexpr int kEnd = -1;
    static constexpr int kDepthLimit = 128;  // the 128th level fails

    // The reader views `text`, which must outlive it.
    explicit JsonReader(std::string_view text) : data_(text.data()), size_(text.size()) {}
    explicit JsonReader(const char* text) : JsonReader(std::string_view(text)) {}
    explicit JsonReader(std::string&&) = delete;

    // The next byte (0..255) after whitespace, not consumed; kEnd at the end.
    int skip_whitespace();
    int peek() const { return index_ < size_ ? static_cast<unsigned char>(data_[index_]) : kEnd; }
    void eat() { ++index_; }
    size_t index() const { return index_; }

    JsonError error(std::string_view message) const;
    JsonError peek_error(std::string_view message) const;
    // Places a failure that has no position yet where the reader now stands.
    void fix_position(JsonError& error) const;

    // The failure for a value of the wrong type at the current byte: reads the
    // scalar there for its found text (an array or object is not entered). The
    // result may still lack a position.
    JsonError peek_invalid_type(std::string_view expected);

    // After the first letter of true/false/null has been eaten.
    Status parse_ident(std::string_view rest);
    // After the opening quote has been eaten. `out` views the text itself when the
    // string holds no escape, else `scratch` (which wipes what it held). Checks
    // UTF-8 and escapes.
    Status parse_string(ScratchText& scratch, std::string_view& out);
    // At '-' or a digit.
    Status parse_number(Number& out);
    // Checks and drops one value of any depth.
    Status ignore_value();
    // One free value into `out`; a repeated key keeps its last value.
    Status read_value(nlohmann::json& out);

    // Containers. enter() counts one level before the bracket is eaten.
    Status enter();
    void leave() { ++remaining_depth_; }
    // Inside an array: whether another element follows (positioned at it).
    Status next_element(bool& first, bool& has_next);
    // Inside an object: whether another member follows; if so its key is read.
    Status next_key(bool& first, bool& has_next, ScratchText& scratch, std::string_view& key);
    Status object_colon();
    // After an array's elements / an object's members: the closing bracket.
    Status end_array();
    Status end_object();
    // Only whitespace may remain.
    Status end_of_text();

private:
    JsonError error_at(std::string_view message, size_t index) const;
    Status scan_string(ScratchText* scratch, std::string_view* out);
    Status parse_escape(ScratchText* scratch);
    Status decode_hex(uint32_t& value);
    Status ignore_number();

    const char* data_;
    size_t size_;
    size_t index_ = 0;
    int remaining_depth_ = kDepthLimit;
};

// A whole JSON text as one free value; only whitespace may follow it.
std::expected<nlohmann::json, JsonError> parse_json(std::string_view text);

}  // namespace oh::json
