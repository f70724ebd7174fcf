/*
 * Reads typed command arguments from a CommandArgs JSON object and formats every failure through
 * invalid_args_text. Each reader first rejects a bytes payload, then looks up the key with
 * find_arg, then checks the type. The text and settings readers require the key, while the word
 * reader treats it as optional.
 */
#include "commands/args.h"

#include <nlohmann/json.hpp>

#include "core/json/json_error.h"

namespace oh {

namespace {

// The word-size unsigned type as the readers name it.
constexpr std::string_view kWordTypeName = "u64";

std::string missing_key_reason(std::string_view command, std::string_view key) {
    return "command " + std::string(command) + " missing required key " + std::string(key);
}

std::string bytes_payload_reason(std::string_view command, std::string_view key) {
    return "command " + std::string(command) + " expected a value for key " + std::string(key) +
           " but the IPC call used a bytes payload";
}

// The value under `key`, or nullptr when the key is absent or the payload is not an object.
const nlohmann::json* find_arg(const CommandArgs& args, std::string_view key) {
    // A payload that is not an object (array, null or scalar) counts as having no keys, so the
    // required readers report the key as missing.
    if (!args.value.is_object()) return nullptr;
    auto found = args.value.find(std::string(key));
    return found == args.value.end() ? nullptr : &*found;
}

}  // namespace

// For command c, key k and reason r, this builds: invalid args `k` for command `c`: r.
std::string invalid_args_text(std::string_view command, std::string_view key, std::string_view reason) {
    std::string text = "invalid args `";
    text.append(key).append("` for command `").append(command).append("`: ").append(reason);
    return text;
}

Arg<std::string> read_text_arg(const CommandArgs& args, std::string_view command, std::string_view key) {
    if (args.bytes_payload) return std::unexpected(invalid_args_text(command, key, bytes_payload_reason(command, key)));
    const nlohmann::json* value = find_arg(args, key);
    if (!value) return std::unexpected(invalid_args_text(command, key, missing_key_reason(command, key)));
    if (!value->is_string())
        return std::unexpected(
            invalid_args_text(command, key, "invalid type: " + json::found_value(*value) + ", expected a string"));
    return value->get<std::string>();
}

Arg<std::optional<uint64_t>> read_optional_word_arg(const CommandArgs& args, std::string_view command,
                                                    std::string_view key) {
    if (args.bytes_payload) return std::unexpected(invalid_args_text(command, key, bytes_payload_reason(command, key)));
    const nlohmann::json* value = find_arg(args, key);
    // A null value is handled like an absent key, so null also gives std::nullopt and the caller's
    // default.
    if (!value || value->is_null()) return std::optional<uint64_t>();
    if (value->is_number_unsigned()) return std::optional<uint64_t>(value->get<uint64_t>());
    std::string expected = ", expected " + std::string(kWordTypeName);
    // A non-negative value held as signed is still accepted: 5 stored as int64 gives 5. A value of
    // -1 fails as an invalid value rather than an invalid type.
    if (value->is_number_integer()) {
        int64_t number = value->get<int64_t>();
        if (number >= 0) return std::optional<uint64_t>(static_cast<uint64_t>(number));
        return std::unexpected(invalid_args_text(command, key, "invalid value: " + json::found_value(*value) + expected));
    }
    // Floats, strings, booleans, arrays and objects all end here as an invalid type.
    return std::unexpected(invalid_args_text(command, key, "invalid type: " + json::found_value(*value) + expected));
}

Arg<Settings> read_settings_arg(const CommandArgs& args, std::string_view command, std::string_view key) {
    if (args.bytes_payload) return std::unexpected(invalid_args_text(command, key, bytes_payload_reason(command, key)));
    const nlohmann::json* value = find_arg(args, key);
    if (!value) return std::unexpected(invalid_args_text(command, key, missing_key_reason(command, key)));
    // The Settings reader's own error text becomes the reason, so its wording reaches the page
    // unchanged inside the invalid-args prefix.
    auto settings = Settings::from_json_value(*value);
    if (!settings) return std::unexpected(invalid_args_text(command, key, settings.error()));
    return *settings;
}

}  // namespace oh
