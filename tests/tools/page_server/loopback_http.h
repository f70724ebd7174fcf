// A very small HTTP/1.1 server for tests: listens on 127.0.0.1 only, reads one
// request per connection (headers and a Content-Length body), answers it and
// closes. Enough for a browser loading three files and posting JSON.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace oh::test {

struct HttpRequest {
    std::string method;
    std::string path;  // without the query
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
};

struct HttpResponse {
    int status = 200;
    std::string content_type = "text/plain; charset=utf-8";
    std::map<std::string, std::string> headers;
    std::string body;
};

using HttpHandler = std::function<HttpResponse(const HttpRequest&)>;

class LoopbackHttpServer {
public:
    // Binds 127.0.0.1:port (0 picks a free port); none when that fails.
    static std::optional<LoopbackHttpServer> bind(uint16_t port, std::string* error);

    LoopbackHttpServer(LoopbackHttpServer&& other) noexcept;
    LoopbackHttpServer& operator=(LoopbackHttpServer&&) = delete;
    ~LoopbackHttpServer();

    uint16_t port() const { return port_; }

    // Accepts connections until the process ends; each one is served on its
    // own thread so a long command does not hold up the page's other requests.
    [[noreturn]] void serve(HttpHandler handler);

private:
    LoopbackHttpServer(int fd, uint16_t port) : fd_(fd), port_(port) {}

    int fd_ = -1;
    uint16_t port_ = 0;
};

// Parses the head of a request ("METHOD PATH HTTP/1.1" and header lines up to
// the blank line). False when it is not a request head.
bool parse_request_head(const std::string& head, HttpRequest& request);

std::string format_response(const HttpResponse& response);

}  // namespace oh::test
