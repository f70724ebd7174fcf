// The one place that decides what happens to a named call from the page; the
// window's bridge and the test host both hand their calls here, so both read
// arguments with the same reader and route by the same table:
//   a name beginning "plugin:"   -> "Command <name> not allowed by ACL" (no
//                                   plug-in command is granted to the page);
//   a name that is no command    -> "Command <name> not found";
//   arguments that are not JSON  -> "invalid arguments for command <name>: "
//                                   and the reader's failure text;
//   otherwise                    -> the dispatcher, which answers later.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "commands/command_call.h"

namespace oh {

class Dispatcher;

// One call as it arrives: the name and the payload, which is the argument
// object's JSON text, raw bytes, or nothing at all (an empty object).
struct PageCall {
    std::string name;
    std::optional<std::string> args_json;
    bool bytes_payload = false;
};

// The arguments of a call, read by the program's JSON reader (its nesting
// limit, number rules and failure texts).
std::expected<CommandArgs, std::string> decode_command_args(const PageCall& call);

// Answers the call exactly once, now or from a worker. The argument text is
// wiped once it has been read: it may hold a password.
void route_page_call(Dispatcher& dispatcher, PageCall call, Responder responder);

std::string command_not_found_text(std::string_view name);
std::string command_not_allowed_text(std::string_view name);
std::string invalid_arguments_text(std::string_view name, std::string_view reason);

}  // namespace oh
