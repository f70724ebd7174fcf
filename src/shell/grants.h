// The grant table (which framework and plug-in commands the page may call) and
// the routing of one command call: framework/plug-in names ("plugin:...") are
// checked against the grants, every other name goes to the application's
// dispatch hook.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace oh::shell {

struct GrantTable {
    std::vector<std::string> capabilities;
    std::set<std::string, std::less<>> allowed_commands;
    std::set<std::string, std::less<>> denied_commands;
    nlohmann::json command_scopes = nlohmann::json::object();
    nlohmann::json global_scopes = nlohmann::json::object();
    bool has_app_grants = false;

    // A framework or plug-in command is allowed only when granted and not denied.
    bool allows(std::string_view command) const;
};

// The answer to one call: compact JSON text on success, a plain error text otherwise.
struct CommandReply {
    bool ok = false;
    std::string text;

    static CommandReply value(std::string json) { return {true, std::move(json)}; }
    static CommandReply error(std::string message) { return {false, std::move(message)}; }
};

// Answers the page's call; callable from any thread, meant to be called once.
using Responder = std::function<void(CommandReply)>;

// The arguments travel as the page's JSON text: the framework does not read
// them, so the application reads every call's arguments with its own reader.
struct CommandCall {
    std::string name;
    std::optional<std::string> args_json;  // absent when the page sent none
    bool bytes_payload = false;  // the page sent raw bytes instead of an object
    std::vector<unsigned char> bytes;
    Responder respond;
};

// Given each call that is not a framework or plug-in command; returns true when
// it took the call (and with it the duty to answer), false to decline it.
using DispatchHook = std::function<bool(CommandCall&)>;

inline constexpr std::string_view plugin_command_prefix = "plugin:";

// Routes one call: refused by the grants, taken by the hook, or not found.
void route_command(const GrantTable& grants, const DispatchHook& dispatch, CommandCall call);

}  // namespace oh::shell
