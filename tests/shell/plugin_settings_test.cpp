/*
 * Tests how each plugin's accept_settings checks its own entry from the configuration, and how
 * configure_plugins applies the entries. The make helper maps a name to a plugin instance, and
 * four_plugins builds one of each kind. The table-driven test checks each case: either the entry
 * is accepted, or the result carries exactly the expected error text. configure_plugins stops at a
 * refused entry and wraps its text in a PluginInitialization error that names the plugin.
 */
#include <gtest/gtest.h>

#include "shell/application.h"
#include "shell/plugins/dialog_plugin.h"
#include "shell/plugins/fs_plugin.h"
#include "shell/plugins/notification_plugin.h"
#include "shell/plugins/shell_plugin.h"

namespace oh::shell {
namespace {

using nlohmann::json;

// One case: the plugin name, its settings entry (json() is null, i.e. no settings), and the
// expected refusal text.
struct SettingsCase {
    const char* plugin;
    json entry;
    const char* error;  // nullptr: accepted
};

// Any name other than the first three yields a ShellPlugin, so a misspelt name quietly tests the
// shell plugin.
std::unique_ptr<Plugin> make(std::string_view name) {
    if (name == "dialog") return std::make_unique<DialogPlugin>();
    if (name == "fs") return std::make_unique<FsPlugin>();
    if (name == "notification") return std::make_unique<NotificationPlugin>();
    return std::make_unique<ShellPlugin>();
}

TEST(PluginSettings, EachPluginAcceptsOnlyItsOwnForm) {
    // Dialog and notification accept only null. Fs accepts null, or an object whose only key is
    // requireLiteralLeadingDot with a boolean value. Shell accepts null, or an object whose only
    // key is open, holding a boolean or a string pattern.
    const SettingsCase cases[] = {
        {"dialog", json(), nullptr},
        {"dialog", json::object(), "invalid type: map, expected no settings"},
        {"dialog", json(true), "invalid type: boolean `true`, expected no settings"},
        {"notification", json(), nullptr},
        {"notification", json::array(), "invalid type: sequence, expected no settings"},
        {"fs", json(), nullptr},
        {"fs", json::object(), nullptr},
        {"fs", json{{"requireLiteralLeadingDot", true}}, nullptr},
        {"fs", json{{"scope", json::array()}}, "unknown field `scope`, expected `requireLiteralLeadingDot`"},
        {"fs", json{{"requireLiteralLeadingDot", 1}},
         "invalid type: integer `1`, expected a boolean for `requireLiteralLeadingDot`"},
        {"fs", json("x"), "invalid type: string \"x\", expected a map"},
        {"shell", json{{"open", false}}, nullptr},
        {"shell", json{{"open", "^https://"}}, nullptr},
        {"shell", json(), nullptr},
        {"shell", json{{"open", false}, {"scope", 1}}, "unknown field `scope`, expected `open`"},
        {"shell", json{{"open", 2.5}}, "invalid type: floating point `2.5`, expected a boolean or a pattern for `open`"},
    };
    for (const SettingsCase& c : cases) {
        auto accepted = make(c.plugin)->accept_settings(c.entry);
        if (c.error == nullptr) {
            // gtest evaluates the streamed message only when the check fails, so accepted.error()
            // is read only from a refused result.
            EXPECT_TRUE(accepted.has_value()) << c.plugin << " " << c.entry.dump() << ": " << accepted.error();
        } else {
            // ASSERT stops this case so that error() is never read from an accepted result.
            ASSERT_FALSE(accepted.has_value()) << c.plugin << " " << c.entry.dump();
            EXPECT_EQ(accepted.error(), c.error);
        }
    }
}

std::vector<std::unique_ptr<Plugin>> four_plugins() {
    std::vector<std::unique_ptr<Plugin>> plugins;
    for (const char* name : {"dialog", "fs", "notification", "shell"}) plugins.push_back(make(name));
    return plugins;
}

TEST(PluginSettings, TheFirstRefusedEntryFailsTheBuild) {
    // Both entries are refused. "notification" comes before "shell" in key order and in the plugin
    // order alike, so the expected message names notification.
    const json entries = {{"notification", {{"sound", true}}}, {"shell", {{"nope", 1}}}};
    auto configured = configure_plugins(four_plugins(), entries);
    ASSERT_FALSE(configured.has_value());
    EXPECT_EQ(configured.error().kind, "PluginInitialization");
    EXPECT_EQ(configured.error().debug(),
              "PluginInitialization(\"failed to initialize plugin `notification`: invalid type: map, expected no "
              "settings\")");
}

TEST(PluginSettings, EntriesOfUnregisteredPluginsAreNotLookedAt) {
    // No plugin is registered under "updater", so its non-object value 42 is never validated and
    // the build succeeds.
    EXPECT_TRUE(configure_plugins(four_plugins(), {{"shell", {{"open", false}}}, {"updater", 42}}).has_value());
}

TEST(PluginScripts, CallTheirCommandsThroughTheBridge) {
    // script() is static; the check confirms the plugin's commands go through bridge.core.invoke
    // under their "plugin:dialog|" names.
    const std::string script = DialogPlugin::script();
    EXPECT_NE(script.find("bridge.core.invoke('plugin:dialog|message', args)"), std::string::npos);
    EXPECT_NE(script.find("defineProperty(bridge, 'dialog'"), std::string::npos);
}

}  // namespace
}  // namespace oh::shell
