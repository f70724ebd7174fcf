// The bridge between page script and native commands: the script that defines
// window.nativeBridge with core.invoke(cmd, args) -> Promise, and the decoding
// of one message the script posts into a command call.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/grants.h"

namespace oh::shell {

// The script message handler the bridge script posts to.
inline constexpr std::string_view bridge_handler_name = "halvek";

// Injected at document start, before any page script runs.
std::string bridge_script();

// The user-script pattern that admits the page's origin and nothing else.
// WebKit's patterns carry no port: "http://127.0.0.1:1420/" gives "http://127.0.0.1/*".
std::string user_script_pattern(const std::string& origin);

// One message as it arrives: the command name and either the argument object as
// JSON text or raw bytes (absent args = the page sent nothing usable).
struct BridgeMessage {
    std::string cmd;
    std::optional<std::string> args_json;
    std::optional<std::vector<unsigned char>> bytes;
};

// The call for a message, its responder left empty. The argument text is
// passed on unread.
CommandCall decode_bridge_message(BridgeMessage message);

}  // namespace oh::shell
