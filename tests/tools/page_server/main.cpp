// page_server: the built page and the real commands on one loopback origin, for
// browser tests of the page against the native side.
//
//   page_server --dist DIR --config app.json [--port N] [--max-seconds S]
//
// GET of any path answers a page file by the program's path rules, HTML with
// the program's Content-Security-Policy. POST /__invoke {"cmd", "args"} routes
// the call like the window's bridge (the seventeen commands, "plugin:" refused,
// others not found) and answers {"ok":true,"value":V} or {"ok":false,"error":T}.
// POST /__test/dialog {"folder": F, "save": S} sets what the dialogs answer
// (null = cancelled); the reply lists the dialog titles asked so far.
// The data directory comes from the environment (XDG_DATA_HOME, HOME) as in the
// program. First line on standard output: "listening http://127.0.0.1:PORT/".
// The server ends when its standard input closes or after --max-seconds.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <iostream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "commands/app_data_folder.h"
#include "commands/dispatcher.h"
#include "commands/routing.h"
#include "commands/startup_state.h"
#include "common/call_envelope.h"
#include "loopback_http.h"
#include "page_files.h"
#include "scripted_dialogs.h"

namespace {

using oh::test::HttpRequest;
using oh::test::HttpResponse;

// The page never logs in; a test server must not reach any network either.
class NoNetwork final : public oh::HttpClient {
public:
    oh::HttpPostOutcome post_json(const std::string&, const std::string&) override {
        return {std::nullopt, {}, "network access is disabled in the page test server"};
    }
};

HttpResponse json_response(const std::string& body) {
    return {200, "application/json", {}, body};
}

HttpResponse invoke(oh::Dispatcher& dispatcher, const HttpRequest& request) {
    auto call = oh::test::read_call_envelope(request.body);
    if (!call) return {400, "text/plain", {}, call.error()};
    if (!call->cmd) return {400, "text/plain", {}, "expected {\"cmd\": name, \"args\": {...}}"};

    auto promise = std::make_shared<std::promise<oh::CommandReply>>();
    auto reply = promise->get_future();
    oh::route_page_call(dispatcher, oh::PageCall{std::move(*call->cmd), std::move(call->args_json), false},
                        oh::Responder([promise](oh::CommandReply r) { promise->set_value(std::move(r)); }));
    if (reply.wait_for(std::chrono::seconds(120)) != std::future_status::ready)
        return json_response(R"({"ok":false,"error":"no answer within 120 s"})");
    const oh::CommandReply answer = reply.get();
    if (answer.ok) return json_response(R"({"ok":true,"value":)" + (answer.text.empty() ? "null" : answer.text) + "}");
    return json_response(nlohmann::json{{"ok", false}, {"error", answer.text}}.dump());
}

std::optional<std::string> optional_text(const nlohmann::json& value) {
    if (value.is_string()) return value.get<std::string>();
    return std::nullopt;
}

HttpResponse script_dialogs(oh::test::ScriptedDialogs& dialogs, const HttpRequest& request) {
    nlohmann::json body;
    try {
        body = nlohmann::json::parse(request.body);
    } catch (const nlohmann::json::exception& e) {
        return {400, "text/plain", {}, e.what()};
    }
    if (body.contains("folder")) dialogs.set_folder(optional_text(body["folder"]));
    if (body.contains("save")) dialogs.set_save_path(optional_text(body["save"]));
    return json_response(nlohmann::json{{"asked", dialogs.asked()}}.dump());
}

void end_when_stdin_closes() {
    std::thread([] {
        char buffer[256];
        while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
        }
        std::_Exit(0);
    }).detach();
}

void end_after(int seconds) {
    std::thread([seconds] {
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        std::cerr << "page_server: time limit of " << seconds << " s reached\n";
        std::_Exit(0);
    }).detach();
}

}  // namespace

int main(int argc, char** argv) {
    std::string dist, config;
    int port = 0, max_seconds = 900;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--dist") dist = argv[i + 1];
        else if (flag == "--config") config = argv[i + 1];
        else if (flag == "--port") port = std::atoi(argv[i + 1]);
        else if (flag == "--max-seconds") max_seconds = std::atoi(argv[i + 1]);
    }
    if (dist.empty() || config.empty() || port < 0 || port > 65535 || max_seconds <= 0) {
        std::cerr << "usage: page_server --dist DIR --config app.json [--port N] [--max-seconds S]\n";
        return 2;
    }
    std::string error;
    auto page = oh::test::PageFiles::load(dist, config, &error);
    if (!page) {
        std::cerr << "page_server: " << error << '\n';
        return 1;
    }
    oh::SystemClock clock;
    auto shared = oh::start_app_state(std::cerr, clock);
    if (!shared) return shared.error();

    oh::test::ScriptedDialogs dialogs;
    NoNetwork network;
    oh::UserAppDataFolder app_data;
    oh::Dispatcher dispatcher(*shared, oh::Ports{dialogs, network, clock, app_data});

    auto server = oh::test::LoopbackHttpServer::bind(static_cast<uint16_t>(port), &error);
    if (!server) {
        std::cerr << "page_server: cannot listen on 127.0.0.1:" << port << ": " << error << '\n';
        return 1;
    }
    end_when_stdin_closes();
    end_after(max_seconds);
    std::cout << "listening http://127.0.0.1:" << server->port() << "/" << std::endl;

    server->serve([&](const HttpRequest& request) -> HttpResponse {
        if (request.method == "POST" && request.path == "/__invoke") return invoke(dispatcher, request);
        if (request.method == "POST" && request.path == "/__test/dialog") return script_dialogs(dialogs, request);
        if (request.method != "GET" && request.method != "HEAD") return {405, "text/plain", {}, "method not allowed"};
        auto answer = page->answer(request.path);
        HttpResponse response{200, answer.content_type, {}, std::move(answer.content)};
        if (answer.content_security_policy) response.headers["Content-Security-Policy"] = *answer.content_security_policy;
        return response;
    });
}
