/*
 * Writes JSON text straight into one string, with no tree built first. JsonWriter keeps a stack of
 * flags, one per open object or array, each saying whether that container already has an item.
 * before_value reads and sets the top flag to choose the comma and, in pretty form, the line break
 * and an indent of two spaces per level. key sets after_key_ so that its value skips that
 * separator, and value walks an nlohmann::json tree through the same public calls.
 */
#include "core/json/writer.h"

#include <array>
#include <charconv>

#include <nlohmann/json.hpp>

#include "core/json/float_text.h"

namespace oh::json {

namespace {

// 0: copied as is; otherwise the letter of a two-character escape, or 'u'.
constexpr std::array<char, 256> make_escape_table() {
    // Each byte below 0x20 starts as 'u', then the five with short escapes are overwritten, so
    // 0x0A maps to 'n' while 0x01 stays 'u'. Bytes from 0x80 up stay 0, so UTF-8 sequences are
    // copied unchanged.
    std::array<char, 256> table{};
    for (int c = 0; c < 0x20; ++c) table[c] = 'u';
    table['\b'] = 'b';
    table['\t'] = 't';
    table['\n'] = 'n';
    table['\f'] = 'f';
    table['\r'] = 'r';
    table['"'] = '"';
    table['\\'] = '\\';
    return table;
}
constexpr std::array<char, 256> escape_table = make_escape_table();

template <class Integer>
void append_integer(std::string& out, Integer value) {
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
    out += '"';
    // run_start marks the first byte not yet copied, and each escaped byte flushes the run before
    // it. For a, tab, b: "a" is copied, then the tab's escape, then the final append after the
    // loop copies "b".
    size_t run_start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char escape = escape_table[static_cast<unsigned char>(text[i])];
        if (escape == 0) continue;
        out.append(text, run_start, i - run_start);
        out += '\\';
        out += escape;
        if (escape == 'u') {
            static constexpr char hex[] = "0123456789abcdef";
            unsigned char c = static_cast<unsigned char>(text[i]);
            out += "00";
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
        run_start = i + 1;
    }
    out.append(text, run_start, text.size() - run_start);
    out += '"';
}

void append_nested_pretty(std::string& out, std::string_view pretty, std::string_view indent) {
    out.reserve(out.size() + pretty.size() + pretty.size() / 8);
    // The last line gets no indent after it, so "[\n  1\n]" with indent "  " becomes "[\n    1\n
    // ]". The inner lines move one level deeper and the closing bracket sits at the enclosing
    // level.
    for (size_t start = 0; start < pretty.size();) {
        const size_t line_break = pretty.find('\n', start);
        if (line_break == std::string_view::npos) {
            out.append(pretty, start);
            break;
        }
        out.append(pretty, start, line_break + 1 - start);
        out.append(indent);
        start = line_break + 1;
    }
}

JsonWriter::JsonWriter(Style style, size_t capacity) : style_(style) { out_.reserve(capacity); }

// No separator is written after a key, which already wrote one, or at top level. Otherwise the top
// flag tells whether this is the container's first item.
void JsonWriter::before_value() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (has_items_.empty()) return;
    bool had = has_items_.back();
    has_items_.back() = true;
    if (style_ == Style::Compact) {
        if (had) out_ += ',';
        return;
    }
    out_ += had ? ",\n" : "\n";
    out_.append(2 * has_items_.size(), ' ');
}

void JsonWriter::open(char bracket) {
    before_value();
    out_ += bracket;
    has_items_.push_back(false);
}

// Expects a matching open. An empty container closes right after its opening bracket, giving "{}"
// or "[]". A non-empty one in pretty form puts its closing bracket on a new line at the parent's
// indent.
void JsonWriter::close(char bracket) {
    bool had = has_items_.back();
    has_items_.pop_back();
    if (had && style_ == Style::Pretty) {
        out_ += '\n';
        out_.append(2 * has_items_.size(), ' ');
    }
    out_ += bracket;
}

JsonWriter& JsonWriter::begin_object() {
    open('{');
    return *this;
}
JsonWriter& JsonWriter::end_object() {
    close('}');
    return *this;
}
JsonWriter& JsonWriter::begin_array() {
    open('[');
    return *this;
}
JsonWriter& JsonWriter::end_array() {
    close(']');
    return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
    before_value();
    append_json_string(out_, name);
    out_ += style_ == Style::Pretty ? ": " : ":";
    after_key_ = true;
    return *this;
}

JsonWriter& JsonWriter::null() {
    before_value();
    out_ += "null";
    return *this;
}

JsonWriter& JsonWriter::boolean(bool value) {
    before_value();
    out_ += value ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::unsigned_integer(uint64_t value) {
    before_value();
    append_integer(out_, value);
    return *this;
}

JsonWriter& JsonWriter::signed_integer(int64_t value) {
    before_value();
    append_integer(out_, value);
    return *this;
}

JsonWriter& JsonWriter::floating(double value) {
    before_value();
    append_float_text(out_, value);
    return *this;
}

JsonWriter& JsonWriter::string(std::string_view value) {
    before_value();
    append_json_string(out_, value);
    return *this;
}

JsonWriter& JsonWriter::date_time(const DateTime& value) {
    before_value();
    out_ += '"';
    out_ += value.to_rfc3339();
    out_ += '"';
    return *this;
}

JsonWriter& JsonWriter::value(const nlohmann::json& value) {
    using Type = nlohmann::json::value_t;
    switch (value.type()) {
        case Type::object:
            begin_object();
            for (const auto& [name, member] : value.items()) {
                key(name);
                this->value(member);
            }
            return end_object();
        case Type::array:
            begin_array();
            for (const auto& element : value) this->value(element);
            return end_array();
        case Type::string: return string(value.get_ref<const std::string&>());
        case Type::boolean: return boolean(value.get<bool>());
        case Type::number_unsigned: return unsigned_integer(value.get<uint64_t>());
        case Type::number_integer: return signed_integer(value.get<int64_t>());
        case Type::number_float: return floating(value.get<double>());
        // Binary and discarded values have no JSON text and come out as null, as does any type
        // outside these cases.
        case Type::null:
        case Type::binary:
        case Type::discarded: return null();
    }
    return null();
}

std::string to_json_text(const nlohmann::json& value, Style style) {
    JsonWriter writer(style);
    writer.value(value);
    return writer.take();
}

}  // namespace oh::json
