// The envelope the test tools read a call from, {"id": ANY, "cmd": NAME,
// "args": OBJECT} with "id" and "args" optional. The arguments are handed on as
// their own JSON text, unread, so the command layer reads them exactly as it
// reads the window's.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/json/reader.h"
#include "core/json/writer.h"

namespace oh::test {

struct CallEnvelope {
    std::string id_json = "null";    // compact JSON of "id"
    std::optional<std::string> cmd;  // absent when missing or not a string
    std::optional<std::string> args_json;
};

inline std::expected<CallEnvelope, std::string> read_call_envelope(std::string_view text) {
    json::JsonReader reader(text);
    if (reader.skip_whitespace() != '{') {
        auto whole = json::parse_json(text);
        if (!whole) return std::unexpected(whole.error().display());
        return std::unexpected(std::string("a request must be a JSON object"));
    }
    auto failed = [](json::JsonError error) { return std::unexpected(error.display()); };
    if (auto entered = reader.enter(); !entered) return failed(entered.error());
    reader.eat();
    CallEnvelope envelope;
    json::Status status;
    bool first = true;
    json::ScratchText scratch;
    for (;;) {
        bool has_next = false;
        std::string_view key;
        status = reader.next_key(first, has_next, scratch, key);
        if (!status || !has_next) break;
        const std::string name(key);
        status = reader.object_colon();
        if (!status) break;
        if (name == "args") {
            reader.skip_whitespace();
            const size_t start = reader.index();
            status = reader.ignore_value();
            if (!status) break;
            envelope.args_json = std::string(text.substr(start, reader.index() - start));
            continue;
        }
        nlohmann::json member;
        status = reader.read_value(member);
        if (!status) break;
        if (name == "id") envelope.id_json = json::to_json_text(member, json::Style::Compact);
        if (name == "cmd")
            envelope.cmd = member.is_string() ? std::optional(member.get<std::string>()) : std::nullopt;
    }
    json::Status closing = reader.end_object();
    reader.leave();
    if (status) status = closing;
    if (status) status = reader.end_of_text();
    if (!status) {
        reader.fix_position(status.error());
        return failed(status.error());
    }
    return envelope;
}

}  // namespace oh::test
