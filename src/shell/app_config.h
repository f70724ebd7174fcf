// The framework's view of an application configuration: identity, the windows,
// the content-security policy, the bridge global, plug-in settings, the grant
// table and the build and bundle settings. Read once from JSON text; never
// changed afterwards.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/asset_request.h"
#include "shell/grants.h"

namespace oh::shell {

struct PackageInfo {
    std::string name;  // the short name
    std::string version;
    std::string authors;
    std::string description;
};

struct WindowConfig {
    std::string label;
    std::string url;  // relative to the page's origin
    std::string title;
    int width = 0, height = 0;
    int min_width = 0, min_height = 0;
    bool center = false;
    bool create = true;
    bool resizable = true, maximizable = true, minimizable = true, closable = true;
    bool decorations = true;
    bool visible = true, focus = true;
    bool fullscreen = false, maximized = false;
    bool always_on_top = false;
    bool skip_taskbar = false;
    bool drag_drop_enabled = true;
    bool incognito = false;
    bool zoom_hotkeys_enabled = false;
    bool javascript_disabled = false;
};

struct AppConfig {
    std::string product_name;
    std::string version;
    std::string identifier;  // names the per-user application-data folder
    PackageInfo package;
    std::string frontend_dist;
    std::string dev_url;  // development builds only
    std::vector<WindowConfig> windows;
    CspDirectives csp;
    bool with_global_bridge = false;
    nlohmann::json plugins = nlohmann::json::object();  // plug-in name -> its settings entry
    std::vector<std::string> bundle_icons;
    nlohmann::json bundle = nlohmann::json::object();  // packaging details the framework carries unread
    GrantTable grants;
    nlohmann::json permission_sets = nlohmann::json::object();
};

// Reads the configuration; the error text names the first member that is wrong.
std::expected<AppConfig, std::string> parse_app_config(std::string_view json_text);

}  // namespace oh::shell
