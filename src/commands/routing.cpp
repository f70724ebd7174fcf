/*
 * Answers a page call at once when its name starts with "plugin:", names no known command, or
 * carries argument JSON the reader rejects; otherwise the decoded arguments go to the dispatcher.
 * The call's argument text is wiped after routing, whichever way it went.
 */
#include "commands/routing.h"

#include "commands/dispatcher.h"
#include "commands/wipe.h"
#include "core/json/reader.h"

namespace oh {

namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

void answer_or_start(Dispatcher& dispatcher, const PageCall& call, Responder responder) {
    // Checked before the known-name test, so a "plugin:" name gets the ACL text even if the
    // dispatcher knows it.
    if (call.name.starts_with(kPluginPrefix)) {
        responder.fail(command_not_allowed_text(call.name));
        return;
    }
    if (!dispatcher.knows(call.name)) {
        responder.fail(command_not_found_text(call.name));
        return;
    }
    auto args = decode_command_args(call);
    if (!args) {
        responder.fail(args.error());
        return;
    }
    dispatcher.dispatch(call.name, std::move(*args), std::move(responder));
}

}  // namespace

std::string command_not_found_text(std::string_view name) {
    return "Command " + std::string(name) + " not found";
}

std::string command_not_allowed_text(std::string_view name) {
    return "Command " + std::string(name) + " not allowed by ACL";
}

std::string invalid_arguments_text(std::string_view name, std::string_view reason) {
    return "invalid arguments for command " + std::string(name) + ": " + std::string(reason);
}

std::expected<CommandArgs, std::string> decode_command_args(const PageCall& call) {
    // A bytes payload wins: any JSON text beside it is never parsed.
    if (call.bytes_payload) return CommandArgs::bytes();
    if (!call.args_json) return CommandArgs{};
    auto value = json::parse_json(*call.args_json);
    if (!value) return std::unexpected(invalid_arguments_text(call.name, value.error().display()));
    return CommandArgs{std::move(*value), false};
}

void route_page_call(Dispatcher& dispatcher, PageCall call, Responder responder) {
    answer_or_start(dispatcher, call, std::move(responder));
    // This runs on every path, the early failures included.
    if (call.args_json) wipe(*call.args_json);
}

}  // namespace oh
