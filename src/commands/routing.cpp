#include "commands/routing.h"

#include "commands/command_names.h"
#include "commands/dispatcher.h"

namespace oh {

bool is_command_name(std::string_view name) {
    // No name is shorter than "login" or longer than "remove_protected_path".
    if (name.size() < 5 || name.size() > 21) return false;
    for (std::string_view known : kCommandNames)
        if (known == name) return true;
    return false;
}

std::string command_not_found_text(std::string_view name) {
    return "Command " + std::string(name) + " not found";
}

std::string command_not_allowed_text(std::string_view name) {
    return "Command " + std::string(name) + " not allowed by ACL";
}

void route_command(Dispatcher& dispatcher, const std::string& name, CommandArgs args, Responder responder) {
    if (name.starts_with("plugin:")) {
        responder.fail(command_not_allowed_text(name));
        return;
    }
    if (!dispatcher.dispatch(name, std::move(args), responder)) responder.fail(command_not_found_text(name));
}

}  // namespace oh
