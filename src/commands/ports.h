// What the command layer needs from the platform, as small interfaces that the
// program, the test host and the tests each fill in their own way: the folder and
// save dialogs, one HTTP POST, the clock, and the framework's per-application data
// folder (where the login token lives).
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/text/clock.h"

namespace oh {

// Modal dialogs. Each call blocks the calling worker thread until the user
// answers; no answer (cancelled) is std::nullopt.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual std::optional<std::string> pick_folder(std::string_view title) = 0;
    virtual std::optional<std::string> save_file(std::string_view title, std::string_view default_name) = 0;
};

// The outcome of one POST. `status` is absent when no response status arrived
// (bad address, refused connection, failed handshake, connection lost before the
// status); `error` then holds the client's text. With a status, `error` is set
// when the body could not be read whole.
struct HttpPostOutcome {
    std::optional<long> status;
    std::string body;
    std::optional<std::string> error;
};

class HttpClient {
public:
    virtual ~HttpClient() = default;
    virtual HttpPostOutcome post_json(const std::string& url, const std::string& json_body) = 0;
};

// The framework's per-application data folder. A failure gives the text that
// follows "Config error: ".
class AppDataFolder {
public:
    virtual ~AppDataFolder() = default;
    virtual std::expected<std::filesystem::path, std::string> locate() = 0;
};

// Everything a command may reach outside the application state. Not owned.
struct Ports {
    Dialogs& dialogs;
    HttpClient& http;
    Clock& clock;
    AppDataFolder& app_data;
};

}  // namespace oh
