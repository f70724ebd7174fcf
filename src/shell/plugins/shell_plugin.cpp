/*
 * Checks the shell settings entry, whose only allowed field, open, must be a boolean or a string,
 * and builds its four-operation page namespace.
 */
#include "shell/plugins/shell_plugin.h"

namespace oh::shell {

std::expected<void, std::string> ShellPlugin::accept_settings(const nlohmann::json& entry) {
    return accept_object_settings(
        entry, {"open"}, [](const nlohmann::json& value) { return value.is_boolean() || value.is_string(); },
        "a boolean or a pattern");
}

std::string ShellPlugin::script() { return plugin_page_script("shell", {"open", "execute", "spawn", "kill"}); }

}  // namespace oh::shell
