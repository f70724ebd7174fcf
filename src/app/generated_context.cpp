/*
 * Assembles the page context from built-in data alone: the configuration text is parsed first, and
 * only when it reads are the icon, the asset table and the page scripts filled in.
 */
#include "app/generated_context.h"

#include "app/builtin_data.h"
#include "app/window_icon.h"
#include "shell/bridge.h"
#include "shell/plugins/dialog_plugin.h"
#include "shell/plugins/fs_plugin.h"
#include "shell/plugins/notification_plugin.h"
#include "shell/plugins/shell_plugin.h"

namespace oh::app {

std::expected<shell::Context, std::string> generated_context() {
    auto config = shell::parse_app_config(builtin::app_config_json());
    // The prefix makes a start-up failure name the built-in text as its source.
    if (!config) return std::unexpected("invalid built-in configuration: " + config.error());
    shell::Context context;
    context.config = std::move(*config);
    context.icon = make_window_icon();
    context.assets = builtin::asset_table();
    context.page_scripts = {shell::bridge_script(), shell::DialogPlugin::script(), shell::FsPlugin::script(),
                            shell::NotificationPlugin::script(), shell::ShellPlugin::script()};
    return context;
}

}  // namespace oh::app
