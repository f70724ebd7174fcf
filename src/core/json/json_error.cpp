/*
 * Formats JSON reading failures. display() adds the line and column only when a position is set,
 * and the found_* helpers word what a value was. The builders wrap each wording in a JsonError
 * that carries no position yet. found_value picks the helper from the stored type of a parsed
 * nlohmann value.
 */
#include "core/json/json_error.h"

#include <nlohmann/json.hpp>

#include "core/json/float_text.h"
#include "core/text/debug_text.h"

namespace oh::json {

std::string JsonError::display() const {
    if (!has_position()) return message;
    return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

std::string found_null() { return "null"; }
std::string found_boolean(bool value) { return value ? "boolean `true`" : "boolean `false`"; }
std::string found_unsigned(uint64_t value) { return "integer `" + std::to_string(value) + "`"; }
std::string found_signed(int64_t value) { return "integer `" + std::to_string(value) + "`"; }
// Floats reuse the writers' text, so 2.0 is shown as floating point `2.0`.
std::string found_float(double value) { return "floating point `" + float_text(value) + "`"; }
// Strings take debug_quoted's form rather than backquotes.
std::string found_string(std::string_view value) { return "string " + debug_quoted(value); }

std::string found_value(const nlohmann::json& value) {
    using Type = nlohmann::json::value_t;
    switch (value.type()) {
        case Type::null: return found_null();
        case Type::boolean: return found_boolean(value.get<bool>());
        // Unsigned and signed integers print the same way, so the stored kind only picks the
        // getter.
        case Type::number_unsigned: return found_unsigned(value.get<uint64_t>());
        case Type::number_integer: return found_signed(value.get<int64_t>());
        case Type::number_float: return found_float(value.get<double>());
        case Type::string: return found_string(value.get_ref<const std::string&>());
        case Type::array: return found_sequence();
        case Type::object: return found_map();
        // Binary and discarded values have no found text of their own and fall through to null
        // after the switch.
        case Type::binary:
        case Type::discarded: break;
    }
    return found_null();
}

JsonError invalid_type(std::string_view found, std::string_view expected) {
    std::string text = "invalid type: ";
    text += found;
    text += ", expected ";
    text += expected;
    return JsonError{std::move(text)};
}

JsonError invalid_value(std::string_view found, std::string_view expected) {
    std::string text = "invalid value: ";
    text += found;
    text += ", expected ";
    text += expected;
    return JsonError{std::move(text)};
}

JsonError invalid_length(size_t count, std::string_view expected) {
    // The count is spelled without backquotes: invalid length 3, expected ...
    std::string text = "invalid length " + std::to_string(count) + ", expected ";
    text += expected;
    return JsonError{std::move(text)};
}

JsonError missing_field(std::string_view key) {
    std::string text = "missing field `";
    text += key;
    text += '`';
    return JsonError{std::move(text)};
}

JsonError duplicate_field(std::string_view key) {
    std::string text = "duplicate field `";
    text += key;
    text += '`';
    return JsonError{std::move(text)};
}

}  // namespace oh::json
