/*
 * Validates plug-in settings entries and builds each plug-in's page script. The two settings
 * checks stop at the first failing field and return a text naming the offending value through
 * describe_json. plugin_page_script emits a self-invoking script that adds a frozen namespace of
 * invoke wrappers to the bridge global.
 */
#include "shell/plugins/plugin.h"

namespace oh::shell {

std::string describe_json(const nlohmann::json& value) {
    switch (value.type()) {
        case nlohmann::json::value_t::null: return "null";
        case nlohmann::json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
        case nlohmann::json::value_t::number_integer:
        // Numbers print through dump(); for example, 42 gives integer `42`. Strings keep their
        // JSON quotes, so "x" gives string "x".
        case nlohmann::json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
        case nlohmann::json::value_t::number_float: return "floating point `" + value.dump() + "`";
        case nlohmann::json::value_t::string: return "string " + value.dump();
        case nlohmann::json::value_t::array: return "sequence";
        case nlohmann::json::value_t::object: return "map";
        // Reached by the library's remaining value types, such as binary and discarded values.
        default: return "value";
    }
}

std::expected<void, std::string> accept_no_settings(const nlohmann::json& entry) {
    if (entry.is_null()) return {};
    return std::unexpected("invalid type: " + describe_json(entry) + ", expected no settings");
}

std::expected<void, std::string> accept_object_settings(const nlohmann::json& entry,
                                                        std::initializer_list<std::string_view> allowed,
                                                        bool (*value_ok)(const nlohmann::json&),
                                                        std::string_view expected) {
    if (entry.is_null()) return {};
    if (!entry.is_object()) return std::unexpected("invalid type: " + describe_json(entry) + ", expected a map");
    // Fields are checked in the object's iteration order and the first failure wins, whether it is
    // an unknown key or a rejected value.
    for (const auto& [key, value] : entry.items()) {
        bool known = false;
        for (std::string_view name : allowed) known = known || key == name;
        if (!known) {
            std::string names;
            // Lists every allowed name in the error; for example, allowed {a, b} gives `a`, `b`.
            for (std::string_view name : allowed) names += (names.empty() ? "`" : ", `") + std::string(name) + "`";
            return std::unexpected("unknown field `" + key + "`, expected " + names);
        }
        if (!value_ok(value))
            return std::unexpected("invalid type: " + describe_json(value) + ", expected " + std::string(expected) +
                                   " for `" + key + "`");
    }
    return {};
}

std::string plugin_page_script(std::string_view plugin, std::initializer_list<std::string_view> operations) {
    // Each plug-in hangs a frozen namespace off the bridge global; calls go through
    // core.invoke, so the grant check on the native side decides them all.
    std::string script = "(() => {\n  const bridge = window.nativeBridge;\n  if (!bridge) return;\n  const ops = {};\n";
    for (std::string_view op : operations)
        script += "  ops['" + std::string(op) + "'] = (args = {}) => bridge.core.invoke('plugin:" + std::string(plugin) +
                  "|" + std::string(op) + "', args);\n";
    // defineProperty without writable or configurable leaves the namespace fixed on the bridge,
    // and the frozen ops object cannot gain or lose operations.
    script += "  Object.defineProperty(bridge, '" + std::string(plugin) +
              "', { value: Object.freeze(ops), enumerable: true });\n})();\n";
    return script;
}

}  // namespace oh::shell
