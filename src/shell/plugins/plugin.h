// A framework plug-in: a name that keys its settings entry and a check of that
// entry when the application is built. Each plug-in also has a page script
// (its static script()), which the built-in context puts into every page.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace oh::shell {

class Plugin {
public:
    virtual ~Plugin() = default;
    virtual std::string_view name() const = 0;
    // The entry is null when the configuration has none. The error says why the
    // entry is not of the plug-in's form.
    virtual std::expected<void, std::string> accept_settings(const nlohmann::json& entry) = 0;
};

// Settings forms shared by the plug-ins.
// No settings at all: only an absent (null) entry.
std::expected<void, std::string> accept_no_settings(const nlohmann::json& entry);
// An object (or absent) whose members are among `allowed`, each holding a value
// `value_ok` accepts; `expected` names that value form in the error.
std::expected<void, std::string> accept_object_settings(const nlohmann::json& entry,
                                                        std::initializer_list<std::string_view> allowed,
                                                        bool (*value_ok)(const nlohmann::json&),
                                                        std::string_view expected);

// How a JSON value is named in settings errors: "null", "boolean `true`", "map", ...
std::string describe_json(const nlohmann::json& value);

// The page-side namespace of a plug-in: each operation calls
// "plugin:<plugin>|<operation>" through the bridge.
std::string plugin_page_script(std::string_view plugin, std::initializer_list<std::string_view> operations);

}  // namespace oh::shell
