/*
 * Implements the scalar member readers and the type-erased record engine that typed.h declares,
 * each twice: once pulling tokens from a JsonReader over text, once checking an already parsed
 * nlohmann::json value. On the text path, failures go through placed so they are handed to the
 * reader's fix_position; on the value path they carry no position. A record read looks at its
 * first non-space byte: '[' walks the fields by position, '{' looks each key up and records seen
 * members in a 64-bit mask, then reports the first missing required member. Writing walks the
 * fields in declaration order and skips extension members whose present hook says absent.
 */
#include "core/json/typed.h"

#include <limits>

namespace oh::json {

namespace {

// Both Time readers share this text, so text and value failures name the same expected form.
constexpr std::string_view kDateTimeExpected = "an RFC 3339 formatted date and time string";

// Scalars share one shape: the value's own tokens, else the invalid-type text
// for whatever stands there; failures are placed where the reader stopped.
Status placed(JsonReader& reader, Status status) {
    if (!status) reader.fix_position(status.error());
    return status;
}

// At the end of input the failure is the end-of-value message rather than an invalid type, and it
// is returned without going through placed.
Status wrong_type_here(JsonReader& reader, int c, std::string_view expected) {
    if (c == JsonReader::kEnd) return fail_with(reader.peek_error(msg::eof_value));
    return placed(reader, fail_with(reader.peek_invalid_type(expected)));
}

template <class Out>
Status read_unsigned(JsonReader& reader, Out& out, std::string_view type_name) {
    int c = reader.skip_whitespace();
    // A minus sign is let through, so a negative number is parsed whole and refused as an invalid
    // value rather than as a wrong type.
    if (c != '-' && !(c >= '0' && c <= '9')) return wrong_type_here(reader, c, type_name);
    Number number;
    if (auto status = reader.parse_number(number); !status) return status;
    Status status;
    switch (number.kind) {
        case Number::Kind::Unsigned:
            // For U32, 4294967296 is one above the limit 4294967295, so it fails as an invalid
            // value that names the number found, and out is left untouched.
            if (number.unsigned_value > std::numeric_limits<Out>::max())
                status = fail_with(invalid_value(found_unsigned(number.unsigned_value), type_name));
            else
                out = static_cast<Out>(number.unsigned_value);
            break;
        // A number parsed as signed is refused as an invalid value, and a float is refused as an
        // invalid type.
        case Number::Kind::Signed:
            status = fail_with(invalid_value(found_signed(number.signed_value), type_name));
            break;
        case Number::Kind::Float:
            status = fail_with(invalid_type(found_float(number.float_value), type_name));
            break;
    }
    return placed(reader, std::move(status));
}

template <class Out>
Status read_unsigned(const nlohmann::json& value, Out& out, std::string_view type_name) {
    if (value.is_number_integer()) {
        // nlohmann counts unsigned numbers as integers too; only a signed one
        // can be negative, and reading 2^63 and above as signed would make it so.
        if (!value.is_number_unsigned() && value.get<int64_t>() < 0)
            return fail_with(invalid_value(found_signed(value.get<int64_t>()), type_name));
        // At this point the value is either unsigned or a non-negative signed number, so reading
        // it as uint64_t keeps its value.
        uint64_t number = value.get<uint64_t>();
        if (number > std::numeric_limits<Out>::max())
            return fail_with(invalid_value(found_unsigned(number), type_name));
        out = static_cast<Out>(number);
        return {};
    }
    // Floats, strings, null and every other non-integer are refused as an invalid type.
    return fail_with(invalid_type(found_value(value), type_name));
}

// The quoted text at the reader, or the invalid-type failure expecting `expected`.
Status read_string_token(JsonReader& reader, ScratchText& scratch, std::string_view& text,
                         std::string_view expected) {
    int c = reader.skip_whitespace();
    if (c != '"') return wrong_type_here(reader, c, expected);
    // Consumes the opening quote. parse_string reads through the closing quote, and the text it
    // gives can point into scratch, so each caller keeps its ScratchText alive until it has used
    // or copied the text.
    reader.eat();
    return reader.parse_string(scratch, text);
}

Status to_date_time(std::string_view text, DateTime& out) {
    auto parsed = DateTime::parse_rfc3339(text);
    // The date parser's error is moved into a JsonError with no position; the text caller places
    // it.
    if (!parsed) return fail_with(JsonError{std::move(parsed.error())});
    out = *parsed;
    return {};
}

Status find_name(std::string_view name, std::span<const std::string_view> names, size_t& index) {
    // Linear search; the index returned is the name's position in names, which Enum maps back to
    // Variants[index].
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) {
            index = i;
            return {};
        }
    }
    return fail_with(unknown_variant(name, names));
}

std::string element_text(std::string_view type_text, size_t count) {
    std::string text(type_text);
    // For example, "struct Entry" and 3 give "struct Entry with 3 elements".
    text += " with " + std::to_string(count) + " elements";
    return text;
}

const Field* find_field(std::span<const Field> fields, std::string_view key, size_t& index) {
    for (size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].key == key) {
            // The index doubles as the member's bit in the seen mask, which is why a record holds
            // at most 64 members.
            index = i;
            return &fields[i];
        }
    }
    return nullptr;
}

Status first_missing(std::span<const Field> fields, uint64_t seen) {
    for (size_t i = 0; i < fields.size(); ++i)
        if (!fields[i].optional && !(seen & (uint64_t{1} << i))) return fail_with(missing_field(fields[i].key));
    return {};
}

// The members that the array form holds: all but the trailing extensions.
std::span<const Field> array_form_fields(std::span<const Field> fields) {
    size_t count = fields.size();
    while (count > 0 && fields[count - 1].present != nullptr) --count;
    return fields.first(count);
}

// The members every array form holds: those before the appended ones.
size_t required_elements(std::span<const Field> fields) {
    size_t count = fields.size();
    while (count > 0 && fields[count - 1].appended) --count;
    return count;
}

Status visit_array_form(JsonReader& reader, std::string_view type_text, std::span<const Field> all_fields,
                        void* record) {
    const std::span<const Field> fields = array_form_fields(all_fields);
    const size_t required = required_elements(fields);
    bool first = true;
    for (size_t i = 0; i < fields.size(); ++i) {
        bool has_next = false;
        if (auto status = reader.next_element(first, has_next); !status) return status;
        // When the array ends early at or past the required count, the members not reached keep
        // whatever values they already had. With 2 required and a 1-element array, this fails as
        // invalid_length(1, "struct Entry with 2 elements").
        if (!has_next) {
            if (i >= required) return {};
            return fail_with(invalid_length(i, element_text(type_text, required)));
        }
        if (auto status = fields[i].read_text(reader, record); !status) return status;
    }
    return {};  // an element too many is the closing bracket's failure
}

Status visit_object_form(JsonReader& reader, std::span<const Field> fields, void* record) {
    uint64_t seen = 0;
    bool first = true;
    // One scratch buffer serves every key in the object; each key is matched before the next one
    // is read.
    ScratchText scratch;
    for (;;) {
        bool has_next = false;
        std::string_view key;
        if (auto status = reader.next_key(first, has_next, scratch, key); !status) return status;
        if (!has_next) break;
        size_t index = 0;
        const Field* field = find_field(fields, key, index);
        // A duplicate is refused before the colon. Unknown keys carry no bit, so repeating an
        // unknown key is not checked.
        if (field && (seen & (uint64_t{1} << index))) return fail_with(duplicate_field(field->key));
        if (auto status = reader.object_colon(); !status) return status;
        if (!field) {
            // The value of an unknown key is still parsed, so malformed content fails even though
            // it is skipped.
            if (auto status = reader.ignore_value(); !status) return status;
            continue;
        }
        seen |= uint64_t{1} << index;
        if (auto status = field->read_text(reader, record); !status) return status;
    }
    // Missing members are judged only after every key has been read.
    return first_missing(fields, seen);
}

}  // namespace

Status Bool::read(JsonReader& reader, bool& out) {
    int c = reader.skip_whitespace();
    if (c == 't' || c == 'f') {
        reader.eat();
        out = c == 't';
        // Only the byte 't' or 'f' is consumed here; parse_ident checks the remaining letters of
        // the literal.
        return reader.parse_ident(out ? "rue" : "alse");
    }
    return wrong_type_here(reader, c, "a boolean");
}

Status Bool::read(const nlohmann::json& value, bool& out) {
    if (!value.is_boolean()) return fail_with(invalid_type(found_value(value), "a boolean"));
    out = value.get<bool>();
    return {};
}

Status U32::read(JsonReader& reader, uint32_t& out) { return read_unsigned(reader, out, "u32"); }
Status U32::read(const nlohmann::json& value, uint32_t& out) { return read_unsigned(value, out, "u32"); }
Status U64::read(JsonReader& reader, uint64_t& out) { return read_unsigned(reader, out, "u64"); }
Status U64::read(const nlohmann::json& value, uint64_t& out) { return read_unsigned(value, out, "u64"); }

Status String::read(JsonReader& reader, std::string& out) {
    ScratchText scratch;
    std::string_view text;
    if (auto status = read_string_token(reader, scratch, text, "a string"); !status) return status;
    // Copies the text out of scratch before scratch is wiped when the function returns.
    out.assign(text);
    return {};
}

Status String::read(const nlohmann::json& value, std::string& out) {
    if (!value.is_string()) return fail_with(invalid_type(found_value(value), "a string"));
    out = value.get_ref<const std::string&>();
    return {};
}

Status Time::read(JsonReader& reader, DateTime& out) {
    ScratchText scratch;
    std::string_view text;
    if (auto status = read_string_token(reader, scratch, text, kDateTimeExpected); !status) return status;
    // A bad date is placed at the reader's position, which lies after the closing quote.
    return placed(reader, to_date_time(text, out));
}

Status Time::read(const nlohmann::json& value, DateTime& out) {
    if (!value.is_string()) return fail_with(invalid_type(found_value(value), kDateTimeExpected));
    return to_date_time(value.get_ref<const std::string&>(), out);
}

Status read_enum(JsonReader& reader, std::span<const std::string_view> names, size_t& index) {
    ScratchText scratch;
    std::string_view name;
    int c = reader.skip_whitespace();
    if (c == '"') {
        reader.eat();
        if (auto status = reader.parse_string(scratch, name); !status) return status;
        return placed(reader, find_name(name, names, index));
    }
    if (c == JsonReader::kEnd) return fail_with(reader.peek_error(msg::eof_value));
    // Any start other than a quote or a brace fails with the expected-value message, not an
    // invalid type.
    if (c != '{') return fail_with(reader.peek_error(msg::expected_value));

    // {"<name>": null}
    if (auto entered = reader.enter(); !entered) return entered;
    reader.eat();
    if (auto status = read_string_token(reader, scratch, name, "variant identifier"); !status) return status;
    // An unknown variant name fails before the colon is read.
    if (auto status = placed(reader, find_name(name, names, index)); !status) return status;
    if (auto status = reader.object_colon(); !status) return status;
    int value = reader.skip_whitespace();
    // Only null is accepted as the variant's value; {"Info": 1} fails as a wrong type expecting
    // "unit".
    if (value == 'n') {
        reader.eat();
        if (auto status = reader.parse_ident("ull"); !status) return status;
    } else {
        return wrong_type_here(reader, value, "unit");
    }
    reader.leave();
    int closing = reader.skip_whitespace();
    if (closing == '}') {
        reader.eat();
        return {};
    }
    // Exactly one member is allowed: a comma or any other byte fails with expected_value, and the
    // end of input fails with eof_object.
    return fail_with(reader.error(closing == JsonReader::kEnd ? msg::eof_object : msg::expected_value));
}

Status read_enum(const nlohmann::json& value, std::span<const std::string_view> names, size_t& index) {
    if (value.is_string()) return find_name(value.get_ref<const std::string&>(), names, index);
    // The value form accepts a string, or an object with exactly one member whose key is the name
    // and whose value is null.
    if (!value.is_object() || value.size() != 1) return fail_with(JsonError{std::string(msg::expected_value)});
    auto member = value.begin();
    if (auto status = find_name(member.key(), names, index); !status) return status;
    if (!member.value().is_null()) return fail_with(invalid_type(found_value(member.value()), "unit"));
    return {};
}

Status read_record_erased(JsonReader& reader, std::string_view type_text, std::span<const Field> fields,
                          void* record) {
    int c = reader.skip_whitespace();
    Status status;
    if (c == '[' || c == '{') {
        if (auto entered = reader.enter(); !entered) return entered;
        reader.eat();
        status = c == '[' ? visit_array_form(reader, type_text, fields, record)
                          : visit_object_form(reader, fields, record);
        // The closing bracket is looked for even after a failure: failures without
        // a position of their own are placed after it.
        Status closing = c == '[' ? reader.end_array() : reader.end_object();
        reader.leave();
        // A failure inside the body takes precedence; the closing bracket's result is kept only
        // when the body succeeded.
        if (status) status = std::move(closing);
    } else if (c == JsonReader::kEnd) {
        return fail_with(reader.peek_error(msg::eof_value));
    } else {
        // Any other start fails as an invalid type named by the record's type text, such as
        // "struct Entry".
        status = fail_with(reader.peek_invalid_type(type_text));
    }
    return placed(reader, std::move(status));
}

Status read_record_erased(const nlohmann::json& value, std::string_view type_text, std::span<const Field> fields,
                          void* record) {
    if (value.is_array()) {
        fields = array_form_fields(fields);
        const size_t required = required_elements(fields);
        for (size_t i = 0; i < fields.size(); ++i) {
            if (i >= value.size()) {
                if (i >= required) return {};
                return fail_with(invalid_length(i, element_text(type_text, required)));
            }
            if (auto status = fields[i].read_value(value[i], record); !status) return status;
        }
        // With no closing bracket here, surplus elements fail explicitly: 4 elements for 3
        // array-form fields gives invalid_length(4, "fewer elements in array").
        if (value.size() > fields.size()) return fail_with(invalid_length(value.size(), "fewer elements in array"));
        return {};
    }
    if (value.is_object()) {
        // The parsed object holds its keys in byte order: the first wrong member
        // in that order is the one reported.
        uint64_t seen = 0;
        for (const auto& [key, member] : value.items()) {
            size_t index = 0;
            const Field* field = find_field(fields, key, index);
            // Unknown keys are skipped without further checks; a parsed object cannot hold a key
            // twice.
            if (!field) continue;
            seen |= uint64_t{1} << index;
            if (auto status = field->read_value(member, record); !status) return status;
        }
        return first_missing(fields, seen);
    }
    return fail_with(invalid_type(found_value(value), type_text));
}

void write_record_erased(JsonWriter& writer, std::span<const Field> fields, const void* record) {
    writer.begin_object();
    for (const Field& field : fields) {
        // Only extension members can be left out; an absent Optional or Appended member is still
        // written, as null.
        if (field.present != nullptr && !field.present(record)) continue;
        writer.key(field.key);
        field.write(writer, record);
    }
    writer.end_object();
}

}  // namespace oh::json
