// Typed reading and writing of records: one description per record drives the
// JSON text reader (failures placed " at line L column C"), the reader of an
// already parsed nlohmann::json value (same messages, no position) and the
// writer (members in declaration order, absent optional members as null).
//
// A description lists the members in declaration order, each with its key and
// its member type:
//
//   struct Entry {
//       std::string name;
//       uint32_t count = 0;
//       std::optional<DateTime> seen;
//       Severity level = Severity::Info;
//       std::optional<nlohmann::json> data;
//   };
//   constexpr json::Field entry_fields[] = {
//       json::field<&Entry::name, json::String>("name"),
//       json::field<&Entry::count, json::U32>("count"),
//       json::field<&Entry::seen, json::Optional<json::Time>>("seen"),
//       json::field<&Entry::level, json::Enum<Severity, all_severities>>("level"),
//       json::field<&Entry::data, json::Optional<json::Free>>("data"),
//   };
//   constexpr json::Record<Entry> entry_record{"struct Entry", entry_fields};
//
//   auto one = json::record_from_text(text, entry_record);    // expected<Entry, JsonError>
//   auto many = json::list_from_text(text, entry_record);     // expected<vector<Entry>, JsonError>
//   auto arg = json::record_from_value(value, entry_record);  // failures without position
//   std::string out = json::list_to_text(entry_record, *many, json::Style::Pretty);
//
// Reading accepts the object form (keys in any order, unknown keys skipped after
// being checked, a repeated known key refused, missing required members refused
// in declaration order after the closing brace) and the array form (exactly the
// members in order, optional ones as null). Member types:
//   Bool, U32 ("u32"), U64 ("u64", also the machine word), String, Time (a
//   DateTime as an RFC 3339 string), Free (any value as nlohmann::json),
//   List<T> (StringList = List<String>), Optional<T> (absent or null gives
//   std::nullopt), Appended<T> and Extension<T> (members added later, below), Enum<E, Variants> (Variants: every E in declaration order; the
//   JSON name of each is json_name(E), found by argument-dependent lookup).
// A member type is a struct with `using Value`, `static constexpr bool optional`,
// `read(JsonReader&, Value&)`, `read(const nlohmann::json&, Value&)` and
// `write(JsonWriter&, const Value&)`; new ones can be added beside these.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json/json_error.h"
#include "core/json/reader.h"
#include "core/json/writer.h"
#include "core/text/datetime.h"

namespace oh::json {

// ---- member types ------------------------------------------------------------

struct Bool {
    using Value = bool;
    static constexpr bool optional = false;
    static Status read(JsonReader& reader, bool& out);
    static Status read(const nlohmann::json& value, bool& out);
    static void write(JsonWriter& writer, bool value) { writer.boolean(value); }
};

struct U32 {
    using Value = uint32_t;
    static constexpr bool optional = false;
    static Status read(JsonReader& reader, uint32_t& out);
    static Status read(const nlohmann::json& value, uint32_t& out);
    static void write(JsonWriter& writer, uint32_t value) { writer.unsigned_integer(value); }
};

struct U64 {
    using Value = uint64_t;
    static constexpr bool optional = false;
    static Status read(JsonReader& reader, uint64_t& out);
    static Status read(const nlohmann::json& value, uint64_t& out);
    static void write(JsonWriter& writer, uint64_t value) { writer.unsigned_integer(value); }
};

struct String {
    using Value = std::string;
    static constexpr bool optional = false;
    static Status read(JsonReader& reader, std::string& out);
    static Status read(const nlohmann::json& value, std::string& out);
    static void write(JsonWriter& writer, const std::string& value) { writer.string(value); }
};

struct Time {
    using Value = DateTime;
    static constexpr bool optional = false;
    static Status read(JsonReader& reader, DateTime& out);
    static Status read(const nlohmann::json& value, DateTime& out);
    static void write(JsonWriter& writer, const DateTime& value) { writer.date_time(value); }
};

struct Free {
    using Value = nlohmann::json;
    static constexpr bool optional = false;
    static Status read(JsonReader& reader, nlohmann::json& out) { return reader.read_value(out); }
    static Status read(const nlohmann::json& value, nlohmann::json& out) {
        out = value;
        return {};
    }
    static void write(JsonWriter& writer, const nlohmann::json& value) { writer.value(value); }
};

// Reads an array, calling `element(reader)` for each element; anything else
// fails expecting "a sequence".
template <class ReadElement>
Status read_array(JsonReader& reader, ReadElement&& element) {
    int c = reader.skip_whitespace();
    Status status;
    if (c == '[') {
        if (auto entered = reader.enter(); !entered) return entered;
        reader.eat();
        bool first = true;
        for (;;) {
            bool has_next = false;
            status = reader.next_element(first, has_next);
            if (!status || !has_next) break;
            status = element(reader);
            if (!status) break;
        }
        Status closing = reader.end_array();
        reader.leave();
        if (status) status = closing;
    } else if (c == JsonReader::kEnd) {
        return fail_with(reader.peek_error(msg::eof_value));
    } else {
        status = fail_with(reader.peek_invalid_type("a sequence"));
    }
    if (!status) reader.fix_position(status.error());
    return status;
}

template <class Element>
struct List {
    using Value = std::vector<typename Element::Value>;
    static constexpr bool optional = false;
    static Status read(JsonReader& reader, Value& out) {
        return read_array(reader, [&out](JsonReader& r) { return Element::read(r, out.emplace_back()); });
    }
    static Status read(const nlohmann::json& value, Value& out) {
        if (!value.is_array()) return fail_with(invalid_type(found_value(value), "a sequence"));
        out.reserve(value.size());
        for (const auto& element : value)
            if (auto status = Element::read(element, out.emplace_back()); !status) return status;
        return {};
    }
    static void write(JsonWriter& writer, const Value& value) {
        writer.begin_array();
        for (const auto& element : value) Element::write(writer, element);
        writer.end_array();
    }
};
using StringList = List<String>;

template <class Inner>
struct Optional {
    using Value = std::optional<typename Inner::Value>;
    static constexpr bool optional = true;
    static Status read(JsonReader& reader, Value& out) {
        if (reader.skip_whitespace() == 'n') {
            reader.eat();
            out.reset();
            return reader.parse_ident("ull");
        }
        return Inner::read(reader, out.emplace());
    }
    static Status read(const nlohmann::json& value, Value& out) {
        if (value.is_null()) {
            out.reset();
            return {};
        }
        return Inner::read(value, out.emplace());
    }
    static void write(JsonWriter& writer, const Value& value) {
        if (value)
            Inner::write(writer, *value);
        else
            writer.null();
    }
};

// A member added to a record after its files were first written: written only
// when present, read under its key in the object form, and no element of the
// array form, so records without it keep their bytes and older texts still
// read. Such members come after all the others.
template <class Inner>
struct Extension : Optional<Inner> {
    static constexpr bool extension = true;
    static bool present(const typename Optional<Inner>::Value& value) { return value.has_value(); }
};

// A member added to a record after its files were first written, where the
// record's text always names it: written as null when absent, read under its
// key in the object form (absent gives std::nullopt), and in the array form an
// element that may be left off the end, so an array written before it existed
// still reads. Such members come after the others and before any extension.
template <class Inner>
struct Appended : Optional<Inner> {
    static constexpr bool appended = true;
};

// An enumeration read as its JSON name, or as {"<name>": null}. Gives the index
// of the name in `names`.
Status read_enum(JsonReader& reader, std::span<const std::string_view> names, size_t& index);
Status read_enum(const nlohmann::json& value, std::span<const std::string_view> names, size_t& index);

template <class E, const auto& Variants>
struct Enum {
    using Value = E;
    static constexpr bool optional = false;
    static std::span<const std::string_view> names() {
        static const auto table = [] {
            std::array<std::string_view, std::size(Variants)> names{};
            for (size_t i = 0; i < names.size(); ++i) names[i] = json_name(Variants[i]);
            return names;
        }();
        return table;
    }
    static Status read(JsonReader& reader, E& out) {
        size_t index = 0;
        auto status = read_enum(reader, names(), index);
        if (status) out = Variants[index];
        return status;
    }
    static Status read(const nlohmann::json& value, E& out) {
        size_t index = 0;
        auto status = read_enum(value, names(), index);
        if (status) out = Variants[index];
        return status;
    }
    static void write(JsonWriter& writer, E value) { writer.string(json_name(value)); }
};

// ---- record descriptions -----------------------------------------------------

struct Field {
    std::string_view key;
    bool optional;
    Status (*read_text)(JsonReader&, void* record);
    Status (*read_value)(const nlohmann::json&, void* record);
    void (*write)(JsonWriter&, const void* record);
    bool (*present)(const void* record) = nullptr;  // set for extension members only
    bool appended = false;                          // an element the array form may leave off
};

namespace detail {
template <class M>
struct MemberOf;
template <class R, class T>
struct MemberOf<T R::*> {
    using Record = R;
    using Type = T;
};

template <auto Member, class Codec>
struct FieldThunks {
    using R = typename MemberOf<decltype(Member)>::Record;
    static_assert(std::is_same_v<typename MemberOf<decltype(Member)>::Type, typename Codec::Value>,
                  "the member type does not hold what the member's reader reads");
    static Status read_text(JsonReader& reader, void* record) {
        return Codec::read(reader, static_cast<R*>(record)->*Member);
    }
    static Status read_value(const nlohmann::json& value, void* record) {
        return Codec::read(value, static_cast<R*>(record)->*Member);
    }
    static void write(JsonWriter& writer, const void* record) {
        Codec::write(writer, static_cast<const R*>(record)->*Member);
    }
    static bool present(const void* record) { return Codec::present(static_cast<const R*>(record)->*Member); }
};
template <class Codec>
concept ExtensionCodec = Codec::extension;
template <class Codec>
concept AppendedCodec = Codec::appended;
}  // namespace detail

template <auto Member, class Codec>
constexpr Field field(std::string_view key) {
    using Thunks = detail::FieldThunks<Member, Codec>;
    if constexpr (detail::ExtensionCodec<Codec>)
        return Field{key, true, &Thunks::read_text, &Thunks::read_value, &Thunks::write, &Thunks::present};
    else if constexpr (detail::AppendedCodec<Codec>)
        return Field{key, true, &Thunks::read_text, &Thunks::read_value, &Thunks::write, nullptr, true};
    else
        return Field{key, Codec::optional, &Thunks::read_text, &Thunks::read_value, &Thunks::write};
}

// The record's members in declaration order (at most 64) and its type text,
// e.g. "struct Settings".
template <class R>
struct Record {
    std::string_view type_text;
    std::span<const Field> fields;
};

// The engine behind the typed functions below; `record` points to an R.
Status read_record_erased(JsonReader& reader, std::string_view type_text, std::span<const Field> fields,
                          void* record);
Status read_record_erased(const nlohmann::json& value, std::string_view type_text, std::span<const Field> fields,
                          void* record);
void write_record_erased(JsonWriter& writer, std::span<const Field> fields, const void* record);

template <class R>
Status read_record(JsonReader& reader, const Record<R>& record, R& out) {
    return read_record_erased(reader, record.type_text, record.fields, &out);
}
template <class R>
Status read_record(const nlohmann::json& value, const Record<R>& record, R& out) {
    return read_record_erased(value, record.type_text, record.fields, &out);
}
template <class R>
void write_record(JsonWriter& writer, const Record<R>& record, const R& value) {
    write_record_erased(writer, record.fields, &value);
}

// ---- whole texts and values --------------------------------------------------

template <class R>
std::expected<R, JsonError> record_from_text(std::string_view text, const Record<R>& record) {
    JsonReader reader(text);
    R out{};
    if (auto status = read_record(reader, record, out); !status) return std::unexpected(std::move(status.error()));
    if (auto status = reader.end_of_text(); !status) return std::unexpected(std::move(status.error()));
    return out;
}

template <class R>
std::expected<std::vector<R>, JsonError> list_from_text(std::string_view text, const Record<R>& record) {
    JsonReader reader(text);
    std::vector<R> out;
    auto status =
        read_array(reader, [&](JsonReader& r) { return read_record(r, record, out.emplace_back()); });
    if (!status) return std::unexpected(std::move(status.error()));
    if (auto end = reader.end_of_text(); !end) return std::unexpected(std::move(end.error()));
    return out;
}

template <class R>
std::expected<R, JsonError> record_from_value(const nlohmann::json& value, const Record<R>& record) {
    R out{};
    if (auto status = read_record(value, record, out); !status) return std::unexpected(std::move(status.error()));
    return out;
}

template <class R>
std::string record_to_text(const Record<R>& record, const R& value, Style style) {
    JsonWriter writer(style);
    write_record(writer, record, value);
    return writer.take();
}

template <class R>
std::string list_to_text(const Record<R>& record, const std::vector<R>& values, Style style) {
    // Room for a typical record up front: a manifest of many thousand entries
    // then grows its buffer a few times instead of a dozen.
    JsonWriter writer(style, 64 + 320 * values.size());
    writer.begin_array();
    for (const auto& value : values) write_record(writer, record, value);
    writer.end_array();
    return writer.take();
}

}  // namespace oh::json
