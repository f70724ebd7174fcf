/*
 * Produces the document-start script that defines window.nativeBridge.core.invoke. It also builds
 * the user-script pattern that limits that script to the page's origin, and converts a posted
 * message into a CommandCall.
 */
#include "shell/bridge.h"

namespace oh::shell {

// The handler name is spliced into a single-quoted script literal. The script keeps its own
// references to postMessage, JSON.parse and JSON.stringify, and defines nativeBridge with
// defineProperty, which leaves it non-writable and non-configurable, with core frozen. Binary
// arguments travel as a byte array that honours a view's offset and length. Undefined args become
// {}, and args that stringify to undefined send no args at all.
std::string bridge_script() {
    // Replies come back as JSON text and are parsed here, so no native text is ever
    // spliced into script source. WebKit rejects with an Error; the page gets the
    // plain message text, as every caller expects.
    return std::string(R"JS((() => {
  'use strict';
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers[')JS") +
           std::string(bridge_handler_name) + R"JS('];
  if (!handler) return;
  const post = handler.postMessage.bind(handler);
  const parse = JSON.parse;
  const stringify = JSON.stringify;
  function toMessage(cmd, args) {
    if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) {
      const view = args instanceof ArrayBuffer ? new Uint8Array(args)
                                               : new Uint8Array(args.buffer, args.byteOffset, args.byteLength);
      return { cmd: String(cmd), bytes: Array.from(view) };
    }
    const text = stringify(args === undefined ? {} : args);
    return text === undefined ? { cmd: String(cmd) } : { cmd: String(cmd), args: text };
  }
  function invoke(cmd, args = {}) {
    let message;
    try {
      message = toMessage(cmd, args);
    } catch (error) {
      return Promise.reject(String(error && error.message !== undefined ? error.message : error));
    }
    return post(message).then(
      (text) => (typeof text === 'string' ? parse(text) : text),
      (error) => Promise.reject(error && error.message !== undefined ? error.message : String(error)));
  }
  const core = Object.freeze({ invoke });
  const bridge = {};
  Object.defineProperty(bridge, 'core', { value: core, enumerable: true });
  Object.defineProperty(window, 'nativeBridge', { value: bridge, enumerable: true });
})();
)JS";
}

std::string user_script_pattern(const std::string& origin) {
    const size_t host_start = origin.find("://");
    if (host_start == std::string::npos) return origin + "*";
    const size_t host_end = origin.find_first_of(":/", host_start + 3);
    return origin.substr(0, host_end == std::string::npos ? origin.size() : host_end) + "/*";
}

CommandCall decode_bridge_message(BridgeMessage message) {
    CommandCall call;
    call.name = std::move(message.cmd);
    // Bytes take precedence: a message carrying both keeps only the bytes.
    if (message.bytes) {
        call.bytes_payload = true;
        call.bytes = std::move(*message.bytes);
        return call;
    }
    call.args_json = std::move(message.args_json);
    return call;
}

}  // namespace oh::shell
