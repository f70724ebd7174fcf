// Writing JSON text in the two forms of the program:
//   compact  no whitespace at all (replies to the page)
//   pretty   two-space indent, LF line breaks, ": " after keys, "{}" and "[]"
//            for empty containers, no line break at the end (data files)
//
// JsonWriter streams into one std::string; records write themselves through it:
//   JsonWriter out(Style::Pretty);
//   out.begin_object().key("auto_scan").boolean(false).key("exclude_patterns").begin_array();
//   ... out.end_array().end_object();
//   std::string text = out.take();
// Strings are escaped as \" \\ \b \t \n \f \r and \u00xx (lower-case hex) for the
// other characters below U+0020; everything else is copied as its UTF-8 bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/text/datetime.h"

namespace oh::json {

enum class Style { Compact, Pretty };

class JsonWriter {
public:
    explicit JsonWriter(Style style, size_t capacity = 128);

    JsonWriter& begin_object();
    JsonWriter& end_object();
    JsonWriter& begin_array();
    JsonWriter& end_array();
    // The next value written is this key's value.
    JsonWriter& key(std::string_view name);

    JsonWriter& null();
    JsonWriter& boolean(bool value);
    JsonWriter& unsigned_integer(uint64_t value);
    JsonWriter& signed_integer(int64_t value);
    JsonWriter& floating(double value);
    JsonWriter& string(std::string_view value);
    JsonWriter& date_time(const DateTime& value);  // its RFC 3339 JSON form
    // A free value; object members come out in the value's key order (byte order).
    JsonWriter& value(const nlohmann::json& value);

    const std::string& text() const { return out_; }
    std::string take() { return std::move(out_); }
    // Forgets the text written so far and goes on where it stands, so that a
    // long text can be handed on in pieces.
    void clear_text() { out_.clear(); }

private:
    void before_value();
    void open(char bracket);
    void close(char bracket);

    Style style_;
    std::string out_;
    std::vector<bool> has_items_;  // one per open container
    bool after_key_ = false;
};

// Appends `text` as a JSON string, quotes included.
void append_json_string(std::string& out, std::string_view text);

// Appends a pretty JSON text one level deeper, as the value of an enclosing
// array or object: `indent` after each of its line breaks. Its strings hold no
// raw line breaks, so every line break starts one of its lines.
void append_nested_pretty(std::string& out, std::string_view pretty, std::string_view indent);

// A free value as JSON text in either form.
std::string to_json_text(const nlohmann::json& value, Style style);

}  // namespace oh::json
