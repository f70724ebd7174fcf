// command_host: starts exactly as the program does up to the window, then runs
// one request per line of standard input,
//   {"id": ANY, "cmd": NAME, "args": OBJECT}        ("args" may be left out)
// each dispatched at once, so requests run side by side as the page's do. Each
// reply is one line on standard output, written when its command completes:
//   {"id":ID,"ok":true,"value":REPLY}  or  {"id":ID,"ok":false,"error":TEXT}
// A line that is not such a request is answered with its error and id null.
// At the end of input it waits for every reply and exits 0.
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>

#include "commands/app_data_folder.h"
#include "commands/curl_http_client.h"
#include "commands/dispatcher.h"
#include "commands/routing.h"
#include "commands/shared_state.h"
#include "commands/startup_state.h"
#include "commands/wipe.h"
#include "common/call_envelope.h"
#include "core/io/file_size_signal.h"
#include "core/io/open_file_limit.h"
#include "core/json/writer.h"
#include "env_dialogs.h"

namespace {

using namespace oh;

class ReplyWriter {
public:
    void write(const std::string& id_json, const CommandReply& reply) {
        std::string line = "{\"id\":" + id_json;
        if (reply.ok) {
            line += ",\"ok\":true,\"value\":";
            line += reply.text;
        } else {
            line += ",\"ok\":false,\"error\":";
            json::append_json_string(line, reply.text);
        }
        line += "}\n";
        std::lock_guard held(mutex_);
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
    }

    void begin() {
        std::lock_guard held(mutex_);
        ++outstanding_;
    }
    void end() {
        std::lock_guard held(mutex_);
        if (--outstanding_ == 0) drained_.notify_all();
    }
    void wait_for_all() {
        std::unique_lock held(mutex_);
        drained_.wait(held, [&] { return outstanding_ == 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable drained_;
    size_t outstanding_ = 0;
};

void handle_line(std::string& line, Dispatcher& dispatcher, ReplyWriter& writer) {
    WipeOnExit wipe_line(line);  // a login's password travels in it
    auto envelope = test::read_call_envelope(line);
    if (!envelope) {
        writer.write("null", CommandReply::failure(envelope.error()));
        return;
    }
    if (!envelope->cmd) {
        writer.write(envelope->id_json, CommandReply::failure("a request needs a command name in \"cmd\""));
        return;
    }
    writer.begin();
    Responder responder([&writer, id_json = envelope->id_json](CommandReply reply) {
        writer.write(id_json, reply);
        writer.end();
    });
    route_page_call(dispatcher, PageCall{std::move(*envelope->cmd), std::move(envelope->args_json), false},
                    std::move(responder));
}

}  // namespace

int main() {
    // As the program does first of all (src/app/main.cpp).
    raise_open_file_limit();
    ignore_file_size_signal();
    SystemClock clock;
    // The same start as the program's, data directory lock included, so that a
    // host started beside the program (or another host) is refused.
    auto shared = start_app_state(std::cerr, clock);
    if (!shared) return shared.error();

    EnvironmentDialogs dialogs;
    CurlHttpClient http;
    UserAppDataFolder app_data;
    Dispatcher dispatcher(*shared, Ports{dialogs, http, clock, app_data});
    ReplyWriter writer;

    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        handle_line(line, dispatcher, writer);
    }
    writer.wait_for_all();
    std::fflush(stdout);
    // Idle workers stay parked; end without tearing down what they may touch.
    std::_Exit(0);
}
