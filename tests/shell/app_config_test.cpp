// Reading an application configuration: a broken one is refused with a text
// that names what is wrong (start-up reports it and stops).
#include "shell/app_config.h"

#include <gtest/gtest.h>

namespace oh::shell {
namespace {

using nlohmann::json;

// The smallest configuration the parser accepts; each broken case below changes one member of it.
json minimal() {
    return {
        {"product_name", "P"},
        {"version", "1.0.0"},
        {"identifier", "net.example.p"},
        {"package", {{"name", "p"}, {"version", "1.0.0"}, {"authors", "A"}, {"description", "D"}}},
        {"build", {{"frontend_dist", "../dist"}, {"dev_url", "http://127.0.0.1:1420"}}},
        {"windows", json::array({{{"label", "main"}, {"url", "index.html"}, {"title", "P"}, {"width", 10},
                                  {"height", 20}, {"min_width", 5}, {"min_height", 6}}})},
        {"security", {{"csp", {{"default-src", "'self'"}}}}},
        {"plugins", json::object()},
        {"bundle", {{"icon", json::array({"icons/a.png"})}}},
        {"grants",
         {{"capabilities", json::array()}, {"allowed_commands", json::array()}, {"denied_commands", json::array()},
          {"command_scopes", json::object()}, {"global_scopes", json::object()}}},
        {"permission_sets", json::object()},
    };
}

// Members left out take fixed defaults: resizable, decorations, visible and drag-and-drop on;
// centering, fullscreen and always-on-top off; no global bridge; and grants whose lists are all
// empty count as no app grants.
TEST(AppConfig, AMinimalConfigurationTakesTheFrameworkDefaults) {
    auto config = parse_app_config(minimal().dump());
    ASSERT_TRUE(config.has_value()) << config.error();
    ASSERT_EQ(config->windows.size(), 1u);
    const WindowConfig& window = config->windows[0];
    EXPECT_EQ(window.width, 10);
    EXPECT_EQ(window.min_height, 6);
    EXPECT_TRUE(window.resizable && window.decorations && window.visible && window.drag_drop_enabled);
    EXPECT_FALSE(window.center || window.fullscreen || window.always_on_top);
    EXPECT_FALSE(config->with_global_bridge);
    EXPECT_FALSE(config->grants.has_app_grants);
}

struct BrokenCase {
    const char* what;
    json config;
    // The exact error text expected, naming the faulty member by its path.
    const char* error;
};

TEST(AppConfig, BrokenConfigurationsNameTheirFault) {
    auto without = [](const char* key) {
        json c = minimal();
        c.erase(key);
        return c;
    };
    // Setting through a JSON pointer creates a member that minimal() lacks, as /windows/0/center
    // and /security/csp/img-src are.
    auto with = [](const json::json_pointer& at, json value) {
        json c = minimal();
        c[at] = std::move(value);
        return c;
    };
    // Top-level faults are named as config.<key>; nested ones by their section path, with list
    // members as [index], such as windows[0].width.
    const BrokenCase cases[] = {
        {"no product name", without("product_name"), "missing config.product_name"},
        {"version a number", with(json::json_pointer("/version"), 1), "config.version must be a string"},
        {"width a text", with(json::json_pointer("/windows/0/width"), "10"), "windows[0].width must be a whole number"},
        {"flag a text", with(json::json_pointer("/windows/0/center"), "yes"), "windows[0].center must be a boolean"},
        {"windows an object", with(json::json_pointer("/windows"), json::object()), "config.windows must be a list"},
        {"csp source a list", with(json::json_pointer("/security/csp/img-src"), json::array()),
         "security.csp.img-src must be a string"},
        {"plugins a list", with(json::json_pointer("/plugins"), json::array()), "config.plugins must be an object"},
        {"icons of numbers", with(json::json_pointer("/bundle/icon"), json::array({1})), "bundle.icon must hold strings"},
        {"no grants", without("grants"), "missing config.grants"},
    };
    for (const BrokenCase& c : cases) {
        auto config = parse_app_config(c.config.dump());
        // ASSERT stops the whole test at the first configuration that is wrongly accepted.
        ASSERT_FALSE(config.has_value()) << c.what;
        EXPECT_EQ(config.error(), c.error) << c.what;
    }
}

TEST(AppConfig, TextThatIsNotJsonIsRefused) {
    auto config = parse_app_config("{\"product_name\": ");
    ASSERT_FALSE(config.has_value());
    // Only the words "parse error" are checked, so the rest of the parser's message may change.
    EXPECT_NE(config.error().find("parse error"), std::string::npos) << config.error();
}

}  // namespace
}  // namespace oh::shell
