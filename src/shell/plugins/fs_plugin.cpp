/*
 * Checks the fs settings entry, which may hold only a boolean requireLiteralLeadingDot, and builds
 * its page namespace of five bridge operations.
 */
#include "shell/plugins/fs_plugin.h"

namespace oh::shell {

std::expected<void, std::string> FsPlugin::accept_settings(const nlohmann::json& entry) {
    return accept_object_settings(
        entry, {"requireLiteralLeadingDot"}, [](const nlohmann::json& value) { return value.is_boolean(); },
        "a boolean");
}

std::string FsPlugin::script() {
    return plugin_page_script("fs", {"read_file", "write_file", "read_dir", "exists", "remove"});
}

}  // namespace oh::shell
