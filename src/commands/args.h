// Reading one command argument from the page's argument object. A failure is the
// whole text the page receives:
//   invalid args `<key>` for command `<command>`: <reason>
// where the reason is the missing-key text, the JSON reader's type or value
// failure (no position), or the bytes-payload text.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "commands/command_call.h"
#include "core/records.h"

namespace oh {

using ArgResult = std::expected<void, std::string>;

template <class T>
using Arg = std::expected<T, std::string>;

// A required text.
Arg<std::string> read_text_arg(const CommandArgs& args, std::string_view command, std::string_view key);

// An optional whole number from 0 to 2^64-1; absent or null gives std::nullopt.
Arg<std::optional<uint64_t>> read_optional_word_arg(const CommandArgs& args, std::string_view command,
                                                    std::string_view key);

// A required Settings record, read by the record's own rules.
Arg<Settings> read_settings_arg(const CommandArgs& args, std::string_view command, std::string_view key);

std::string invalid_args_text(std::string_view command, std::string_view key, std::string_view reason);

}  // namespace oh
