/*
 * Builds the page namespace for three notification operations through the bridge.
 */
#include "shell/plugins/notification_plugin.h"

namespace oh::shell {

std::string NotificationPlugin::script() {
    return plugin_page_script("notification", {"notify", "request_permission", "is_permission_granted"});
}

}  // namespace oh::shell
