// The event hash text. Every byte of it is binding: a chain stored by an
// earlier run verifies only when this text is rebuilt exactly, so nothing here
// may be "tidied" (no escaping against ":", the message left raw).
#include <string>

#include "core/crypto/digest.h"
#include "core/events/chain_event.h"
#include "core/json/float_text.h"
#include "core/text/debug_text.h"

namespace oh {
namespace {

void render_value(const nlohmann::json& value, std::string& out) {
    using Type = nlohmann::json::value_t;
    switch (value.type()) {
        case Type::null:
        case Type::discarded:
            out += "Null";
            return;
        case Type::boolean:
            out += value.get<bool>() ? "Bool(true)" : "Bool(false)";
            return;
        // The same number texts as the chain file, so a value hashes as it reads back.
        case Type::number_unsigned:
            out += "Number(";
            out += std::to_string(value.get<uint64_t>());
            out += ')';
            return;
        case Type::number_integer:
            out += "Number(";
            out += std::to_string(value.get<int64_t>());
            out += ')';
            return;
        case Type::number_float:
            out += "Number(";
            json::append_float_text(out, value.get<double>());
            out += ')';
            return;
        case Type::string:
            out += "String(";
            out += debug_quoted(value.get_ref<const std::string&>());
            out += ')';
            return;
        case Type::binary:  // never produced by a JSON reader; rendered like the array it would dump as
        case Type::array: {
            out += "Array [";
            bool first = true;
            for (const auto& element : value) {
                if (!first) out += ", ";
                first = false;
                render_value(element, out);
            }
            out += ']';
            return;
        }
        case Type::object: {
            // nlohmann's objects are std::maps over std::string, so iteration is
            // already ascending byte order (char_traits<char> compares unsigned).
            out += "Object {";
            bool first = true;
            for (const auto& [key, member] : value.items()) {
                if (!first) out += ", ";
                first = false;
                out += debug_quoted(key);
                out += ": ";
                render_value(member, out);
            }
            out += '}';
            return;
        }
    }
}

}  // namespace

std::string render_hash_value(const nlohmann::json& value) {
    std::string out;
    render_value(value, out);
    return out;
}

std::string ChainEvent::hash_text() const {
    std::string text;
    text.reserve(160 + message.size());
    text += id;
    text += ':';
    text += std::to_string(sequence);
    text += ':';
    text += timestamp.to_readable();
    text += ':';
    text += debug_name(event_type);
    text += ':';
    text += debug_name(severity);
    text += ':';
    text += message;
    text += ':';
    if (data) {
        text += "Some(";
        render_value(*data, text);
        text += ')';
    } else {
        text += "None";
    }
    text += ':';
    if (prev_hash) {
        text += "Some(";
        text += debug_quoted(*prev_hash);
        text += ')';
    } else {
        text += "None";
    }
    return text;
}

std::string ChainEvent::compute_hash() const { return sha256_hex(hash_text()); }

}  // namespace oh
