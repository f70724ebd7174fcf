/*
 * Turns configuration JSON text into an AppConfig. Members are read in a fixed order, and reading
 * stops at the first one that is missing or of the wrong type. Each helper checks presence and
 * type and throws a ConfigError whose text carries a dotted path built from its `where` argument.
 * parse_app_config is the one place that catches: it turns that text, or a JSON library exception
 * such as a syntax error, into the unexpected result. read_window and read_grants apply the same
 * helpers to nested records, passing their own path prefix down.
 */
#include "shell/app_config.h"

namespace oh::shell {

namespace {

using nlohmann::json;

// Reading fails with the path of the member in question, e.g. "windows[0].width".
struct ConfigError {
    // The whole message handed back to the caller; it already includes the member's path.
    std::string text;
};

// Checks that `object` is an object before looking up, so a nested member given as a number or
// list fails as "<where> is not an object". A missing key in the first window reports "missing
// windows[0].width".
const json& member(const json& object, std::string_view key, const std::string& where) {
    if (!object.is_object()) throw ConfigError{where + " is not an object"};
    auto found = object.find(key);
    if (found == object.end()) throw ConfigError{"missing " + where + "." + std::string(key)};
    return *found;
}

std::string text(const json& object, std::string_view key, const std::string& where) {
    const json& value = member(object, key, where);
    if (!value.is_string()) throw ConfigError{where + "." + std::string(key) + " must be a string"};
    return value.get<std::string>();
}

int whole(const json& object, std::string_view key, const std::string& where) {
    const json& value = member(object, key, where);
    // Only JSON integers pass; 800.0 parses as a floating number and is refused even though its
    // value is whole.
    if (!value.is_number_integer()) throw ConfigError{where + "." + std::string(key) + " must be a whole number"};
    return value.get<int>();
}

// Flags the configuration may leave out take the framework's default.
bool flag(const json& object, std::string_view key, bool fallback, const std::string& where) {
    // This does not check that `object` is an object: every caller has already read a required
    // member of the same object, and that read did the check. An absent key gives the fallback,
    // while a present null or string is an error.
    auto found = object.find(key);
    if (found == object.end()) return fallback;
    if (!found->is_boolean()) throw ConfigError{where + "." + std::string(key) + " must be a boolean"};
    return found->get<bool>();
}

// An empty list gives an empty vector; one non-string item rejects the whole list, and the message
// does not say which item.
std::vector<std::string> texts(const json& value, const std::string& where) {
    if (!value.is_array()) throw ConfigError{where + " must be a list"};
    std::vector<std::string> out;
    for (const json& item : value) {
        if (!item.is_string()) throw ConfigError{where + " must hold strings"};
        out.push_back(item.get<std::string>());
    }
    return out;
}

WindowConfig read_window(const json& value, const std::string& where) {
    WindowConfig w;
    // Required members are read first, so their errors win over any bad flag; the fallbacks below
    // repeat WindowConfig's defaults.
    w.label = text(value, "label", where);
    w.url = text(value, "url", where);
    w.title = text(value, "title", where);
    w.width = whole(value, "width", where);
    w.height = whole(value, "height", where);
    w.min_width = whole(value, "min_width", where);
    w.min_height = whole(value, "min_height", where);
    w.center = flag(value, "center", false, where);
    w.create = flag(value, "create", true, where);
    w.resizable = flag(value, "resizable", true, where);
    w.maximizable = flag(value, "maximizable", true, where);
    w.minimizable = flag(value, "minimizable", true, where);
    w.closable = flag(value, "closable", true, where);
    w.decorations = flag(value, "decorations", true, where);
    w.visible = flag(value, "visible", true, where);
    w.focus = flag(value, "focus", true, where);
    w.fullscreen = flag(value, "fullscreen", false, where);
    w.maximized = flag(value, "maximized", false, where);
    w.always_on_top = flag(value, "always_on_top", false, where);
    w.skip_taskbar = flag(value, "skip_taskbar", false, where);
    w.drag_drop_enabled = flag(value, "drag_drop_enabled", true, where);
    w.incognito = flag(value, "incognito", false, where);
    w.zoom_hotkeys_enabled = flag(value, "zoom_hotkeys_enabled", false, where);
    w.javascript_disabled = flag(value, "javascript_disabled", false, where);
    return w;
}

// The three lists must be present lists of strings; the two scope members are taken as raw JSON of
// any type, and has_app_grants alone may be left out.
GrantTable read_grants(const json& value) {
    GrantTable grants;
    grants.capabilities = texts(member(value, "capabilities", "grants"), "grants.capabilities");
    for (std::string& name : texts(member(value, "allowed_commands", "grants"), "grants.allowed_commands"))
        grants.allowed_commands.insert(std::move(name));
    for (std::string& name : texts(member(value, "denied_commands", "grants"), "grants.denied_commands"))
        grants.denied_commands.insert(std::move(name));
    grants.command_scopes = member(value, "command_scopes", "grants");
    grants.global_scopes = member(value, "global_scopes", "grants");
    grants.has_app_grants = flag(value, "has_app_grants", false, "grants");
    return grants;
}

}  // namespace

std::expected<AppConfig, std::string> parse_app_config(std::string_view json_text) {
    try {
        const json root = json::parse(json_text);
        AppConfig config;
        config.product_name = text(root, "product_name", "config");
        config.version = text(root, "version", "config");
        config.identifier = text(root, "identifier", "config");
        const json& package = member(root, "package", "config");
        // A braced list is evaluated left to right, so a missing name is reported before a missing
        // version.
        config.package = {text(package, "name", "package"), text(package, "version", "package"),
                          text(package, "authors", "package"), text(package, "description", "package")};
        const json& build = member(root, "build", "config");
        config.frontend_dist = text(build, "frontend_dist", "build");
        config.dev_url = text(build, "dev_url", "build");
        const json& windows = member(root, "windows", "config");
        if (!windows.is_array()) throw ConfigError{"config.windows must be a list"};
        // The path carries the index, so a bad width in the third window is reported under
        // windows[2].
        for (size_t i = 0; i < windows.size(); ++i)
            config.windows.push_back(read_window(windows[i], "windows[" + std::to_string(i) + "]"));
        // The inner lookup reports "missing config.security" when security is absent, the outer
        // one "missing security.csp".
        const json& csp = member(member(root, "security", "config"), "csp", "security");
        if (!csp.is_object()) throw ConfigError{"security.csp must be an object"};
        for (const auto& [name, sources] : csp.items()) {
            if (!sources.is_string()) throw ConfigError{"security.csp." + name + " must be a string"};
            config.csp.emplace(name, sources.get<std::string>());
        }
        config.with_global_bridge = flag(root, "with_global_bridge", false, "config");
        config.plugins = member(root, "plugins", "config");
        if (!config.plugins.is_object()) throw ConfigError{"config.plugins must be an object"};
        config.bundle = member(root, "bundle", "config");
        // Reading the icon through member also rejects a bundle that is not an object, the only
        // type check bundle gets.
        config.bundle_icons = texts(member(config.bundle, "icon", "bundle"), "bundle.icon");
        config.grants = read_grants(member(root, "grants", "config"));
        // permission_sets is stored as whatever JSON the text holds, unchecked.
        config.permission_sets = member(root, "permission_sets", "config");
        return config;
    } catch (const ConfigError& error) {
        return std::unexpected(error.text);
    } catch (const json::exception& error) {
        return std::unexpected(std::string(error.what()));
    }
}

}  // namespace oh::shell
