/*
 * Tests for the shell bridge: how route_command splits a call between the grant table and the
 * dispatch hook, how bridge messages are decoded, what the injected script and its URL pattern
 * look like, and how FrameworkError formats itself. The route helper builds one CommandCall. Its
 * respond callback records every reply the router sends itself, and its hook records each name it
 * sees and returns a fixed answer. Names starting with "plugin:" are checked against the grants
 * and, in these cases, never reach the hook. Any other name goes to the hook, and if the hook
 * declines, the router replies "not found".
 */
#include <gtest/gtest.h>

#include "shell/bridge.h"
#include "shell/framework_error.h"
#include "shell/grants.h"

namespace oh::shell {
namespace {

// Routes one call and gives back the answer the router itself sent (if any) and
// the names the hook saw.
struct Routed {
    // Replies the router sent through call.respond; empty means the router left the answer to the
    // hook.
    std::vector<CommandReply> answers;
    // Names the hook was called with, in call order.
    std::vector<std::string> seen_by_hook;
};

// The hook and respond lambdas capture routed by reference, so the test relies on route_command
// calling them before route returns.
Routed route(const GrantTable& grants, std::string name, bool hook_takes) {
    Routed routed;
    DispatchHook hook = [&](CommandCall& call) {
        routed.seen_by_hook.push_back(call.name);
        // True means the hook claims the call, so the router sends no reply of its own.
        return hook_takes;
    };
    CommandCall call;
    call.name = std::move(name);
    call.respond = [&](CommandReply reply) { routed.answers.push_back(std::move(reply)); };
    route_command(grants, hook, std::move(call));
    return routed;
}

TEST(CommandRouting, PluginCommandsNeedAGrantAndNeverReachTheHook) {
    const GrantTable empty;
    // An empty GrantTable allows nothing, and a bare "plugin:" with no command after it is still
    // refused as a plugin command rather than reported as not found.
    for (const char* name : {"plugin:dialog|message", "plugin:fs|read_file", "plugin:shell|open", "plugin:"}) {
        Routed routed = route(empty, name, true);
        EXPECT_TRUE(routed.seen_by_hook.empty()) << name;
        ASSERT_EQ(routed.answers.size(), 1u) << name;
        EXPECT_FALSE(routed.answers[0].ok);
        // The refusal embeds the full name, e.g. "Command plugin:fs|read_file not allowed by ACL".
        EXPECT_EQ(routed.answers[0].text, "Command " + std::string(name) + " not allowed by ACL");
    }
}

// The same name in both lists is refused, so a denial outweighs an allowance.
TEST(CommandRouting, ADeniedGrantStillRefuses) {
    GrantTable grants;
    grants.allowed_commands = {"plugin:dialog|open"};
    grants.denied_commands = {"plugin:dialog|open"};
    EXPECT_EQ(route(grants, "plugin:dialog|open", true).answers.at(0).text,
              "Command plugin:dialog|open not allowed by ACL");
}

TEST(CommandRouting, OtherNamesGoToTheHook) {
    Routed taken = route({}, "initialize", true);
    EXPECT_EQ(taken.seen_by_hook, std::vector<std::string>{"initialize"});
    EXPECT_TRUE(taken.answers.empty());  // the hook answers later

    // Name matching is case-sensitive: "Initialize" still goes to the hook, and when the hook
    // declines it the router answers "not found".
    Routed declined = route({}, "Initialize", false);
    ASSERT_EQ(declined.answers.size(), 1u);
    EXPECT_EQ(declined.answers[0].text, "Command Initialize not found");
    // "plugin" without the colon is an ordinary (unknown) name
    EXPECT_EQ(route({}, "pluginx", false).answers.at(0).text, "Command pluginx not found");
}

// The framework hands the argument text on unread; the command layer reads it.
TEST(BridgeMessage, PassesArgumentTextOnUnreadOrBytes) {
    // Malformed argument text such as "{nope" is kept verbatim and is not rejected here.
    CommandCall call = decode_bridge_message({"scan_path", std::string("{nope"), std::nullopt});
    EXPECT_EQ(call.name, "scan_path");
    EXPECT_EQ(call.args_json, "{nope");
    EXPECT_FALSE(call.bytes_payload);

    // When bytes are present, args_json stays empty even though "{}" was also given.
    CommandCall bytes =
        decode_bridge_message({"add_protected_path", std::string("{}"), std::vector<unsigned char>{1, 2}});
    EXPECT_TRUE(bytes.bytes_payload);
    EXPECT_EQ(bytes.bytes, (std::vector<unsigned char>{1, 2}));
    EXPECT_FALSE(bytes.args_json.has_value());

    EXPECT_FALSE(decode_bridge_message({"initialize", std::nullopt, std::nullopt}).args_json.has_value());
}

TEST(BridgeScript, DefinesTheGlobalAndPostsToOurHandler) {
    const std::string script = bridge_script();
    EXPECT_NE(script.find("messageHandlers['halvek']"), std::string::npos);
    EXPECT_NE(script.find("Object.defineProperty(window, 'nativeBridge'"), std::string::npos);
}

TEST(BridgeScript, IsInjectedIntoThePageOriginOnly) {
    EXPECT_EQ(user_script_pattern("halvek://localhost/"), "halvek://localhost/*");
    EXPECT_EQ(user_script_pattern("http://127.0.0.1:1420/"), "http://127.0.0.1/*");
    EXPECT_EQ(user_script_pattern("http://127.0.0.1:1420"), "http://127.0.0.1/*");
}

TEST(FrameworkError, DebugQuotesTheMessage) {
    // debug() writes kind("message"), escaping the quote, the backslash and the newline (as \n);
    // display() gives the raw message.
    EXPECT_EQ((FrameworkError{"Setup", "say \"hi\"\\\n"}).debug(), "Setup(\"say \\\"hi\\\"\\\\\\n\")");
    EXPECT_EQ((FrameworkError{"Setup", "plain"}).display(), "plain");
}

}  // namespace
}  // namespace oh::shell
