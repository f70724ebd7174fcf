// The one place that decides what happens to a named call from the page; the
// window's bridge and the test host both route through it:
//   one of the seventeen names  -> the dispatcher, which answers later;
//   a name beginning "plugin:"   -> "Command <name> not allowed by ACL" (no
//                                   plug-in command is granted to the page);
//   anything else                -> "Command <name> not found".
#pragma once

#include <string>
#include <string_view>

#include "commands/command_call.h"

namespace oh {

class Dispatcher;

void route_command(Dispatcher& dispatcher, const std::string& name, CommandArgs args, Responder responder);

std::string command_not_found_text(std::string_view name);
std::string command_not_allowed_text(std::string_view name);

}  // namespace oh
