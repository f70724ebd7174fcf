#include "shell/grants.h"

namespace oh::shell {

bool GrantTable::allows(std::string_view command) const {
    return allowed_commands.contains(command) && !denied_commands.contains(command);
}

void route_command(const GrantTable& grants, const DispatchHook& dispatch, CommandCall call) {
    if (call.name.starts_with(plugin_command_prefix)) {
        if (!grants.allows(call.name)) {
            call.respond(CommandReply::error("Command " + call.name + " not allowed by ACL"));
            return;
        }
        // A granted plug-in command would run here; no plug-in of ours offers one the
        // page may call, so a grant alone finds nothing to run.
        call.respond(CommandReply::error("Command " + call.name + " not found"));
        return;
    }
    if (dispatch && dispatch(call)) return;
    call.respond(CommandReply::error("Command " + call.name + " not found"));
}

}  // namespace oh::shell
