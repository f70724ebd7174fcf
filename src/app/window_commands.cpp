/*
 * Adapts a Dispatcher into the window's dispatch hook, turning each shell call into a PageCall and
 * each command reply back into the shell's reply form.
 */
#include "app/window_commands.h"

#include "commands/routing.h"

namespace oh::app {

shell::DispatchHook window_command_hook(Dispatcher& dispatcher) {
    return [&dispatcher](shell::CommandCall& call) {
        shell::Responder respond = call.respond;
        Responder responder([respond](CommandReply reply) {
            // A true ok flag gives a value reply and a false one gives an error reply, both with
            // the same text.
            respond(reply.ok ? shell::CommandReply::value(std::move(reply.text))
                             : shell::CommandReply::error(std::move(reply.text)));
        });
        route_page_call(dispatcher,
                        PageCall{std::move(call.name), std::move(call.args_json), call.bytes_payload},
                        std::move(responder));
        return true;
    };
}

}  // namespace oh::app
