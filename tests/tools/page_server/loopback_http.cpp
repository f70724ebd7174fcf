/*
 * Serves HTTP/1.1 for tests on the loopback address. bind opens the listening socket, and serve
 * accepts connections forever, handing each one to a detached thread that runs serve_connection.
 * That function reads up to the blank line, parses the head with parse_request_head, then reads a
 * Content-Length body. It calls the handler and writes format_response's text before closing the
 * connection. A head that is not found or does not parse gets 400, and a length that is too large
 * or unreadable gets 413; in both cases the handler is never called.
 */
#include "loopback_http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <thread>

namespace oh::test {
namespace {

// The head search gives up once more than 64 KiB has arrived without a blank line; a body may
// declare at most 16 MiB.
constexpr size_t kMaxHead = 64 * 1024;
constexpr size_t kMaxBody = 16 * 1024 * 1024;

std::string lower(std::string text) {
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Strips spaces and tabs from both ends and a trailing \r, so " text/html\r" becomes "text/html";
// an all-blank value becomes empty.
std::string trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// Any status not listed, 201 for instance, is sent with the reason "Internal Server Error".
const char* reason(int status) {
    switch (status) {
        case 200: return "OK";
        case 400: return "Bad Request";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 413: return "Payload Too Large";
        default: return "Internal Server Error";
    }
}

bool send_all(int fd, const std::string& data) {
    size_t sent = 0;
    while (sent < data.size()) {
        // MSG_NOSIGNAL keeps a peer that has closed from raising SIGPIPE; an error or a zero-byte
        // send ends the loop with false.
        const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

void serve_connection(int fd, const HttpHandler& handler) {
    std::string buffer;
    char chunk[8192];
    size_t head_end = std::string::npos;
    // Any bytes read past the blank line already belong to the body and are kept in buffer.
    while ((head_end = buffer.find("\r\n\r\n")) == std::string::npos) {
        if (buffer.size() > kMaxHead) break;
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) break;
        buffer.append(chunk, static_cast<size_t>(n));
    }
    HttpResponse response;
    HttpRequest request;
    if (head_end == std::string::npos || !parse_request_head(buffer.substr(0, head_end), request)) {
        response.status = 400;
        response.body = "bad request";
    } else {
        size_t length = 0;
        // Header names are stored in lower case, so "Content-Length" is found under this key.
        if (auto it = request.headers.find("content-length"); it != request.headers.end()) {
            try {
                // stoul also accepts leading digits ("12abc" gives 12) and wraps "-1" to a huge
                // value, which then gets 413.
                length = std::stoul(it->second);
            } catch (...) {
                // Text that stoul cannot read at all is forced over the limit, so it is answered
                // with 413.
                length = kMaxBody + 1;
            }
        }
        if (length > kMaxBody) {
            response.status = 413;
            response.body = "too large";
        } else {
            // Skips the four bytes of "\r\n\r\n"; the body starts with whatever arrived together
            // with the head.
            request.body = buffer.substr(head_end + 4);
            while (request.body.size() < length) {
                const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
                if (n <= 0) break;
                request.body.append(chunk, static_cast<size_t>(n));
            }
            // Bytes beyond Content-Length are dropped. If the peer closes early, the body is
            // shorter than declared and the handler still runs.
            request.body.resize(std::min(request.body.size(), length));
            response = handler(request);
        }
    }
    // The send result is not checked; shutdown signals end of output before the socket is closed.
    send_all(fd, format_response(response));
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
}

}  // namespace

bool parse_request_head(const std::string& head, HttpRequest& request) {
    const auto line_end = head.find("\r\n");
    const std::string first = head.substr(0, line_end);
    const auto space1 = first.find(' ');
    // If there is no first space, searching from npos returns npos again, and the check below
    // rejects the line.
    const auto space2 = first.find(' ', space1 == std::string::npos ? space1 : space1 + 1);
    if (space1 == std::string::npos || space2 == std::string::npos) return false;
    if (!first.substr(space2 + 1).starts_with("HTTP/1.")) return false;
    request.method = first.substr(0, space1);
    std::string target = first.substr(space1 + 1, space2 - space1 - 1);
    if (!target.starts_with('/')) return false;
    // "GET /app.js?v=2 HTTP/1.1" gives method "GET" and path "/app.js"; any query or fragment is
    // cut off.
    request.path = target.substr(0, target.find_first_of("?#"));
    size_t at = line_end == std::string::npos ? head.size() : line_end + 2;
    while (at < head.size()) {
        auto next = head.find("\r\n", at);
        if (next == std::string::npos) next = head.size();
        const std::string line = head.substr(at, next - at);
        const auto colon = line.find(':');
        // Every header line needs a colon, otherwise the whole head is refused.
        if (colon == std::string::npos) return false;
        // A repeated header name keeps its last value.
        request.headers[lower(trim(line.substr(0, colon)))] = trim(line.substr(colon + 1));
        at = next + 2;
    }
    return true;
}

std::string format_response(const HttpResponse& response) {
    std::string out = "HTTP/1.1 " + std::to_string(response.status) + " " + reason(response.status) + "\r\n";
    out += "Content-Type: " + response.content_type + "\r\n";
    out += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
    // Connection: close matches the one-request-per-connection handling above.
    out += "Cache-Control: no-store\r\nConnection: close\r\n";
    for (const auto& [name, value] : response.headers) out += name + ": " + value + "\r\n";
    out += "\r\n";
    out += response.body;
    return out;
}

std::optional<LoopbackHttpServer> LoopbackHttpServer::bind(uint16_t port, std::string* error) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        if (error) *error = std::strerror(errno);
        return std::nullopt;
    }
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 64) != 0) {
        if (error) *error = std::strerror(errno);
        ::close(fd);
        return std::nullopt;
    }
    socklen_t size = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    return LoopbackHttpServer(fd, ntohs(address.sin_port));
}

LoopbackHttpServer::LoopbackHttpServer(LoopbackHttpServer&& other) noexcept : fd_(other.fd_), port_(other.port_) {
    // The moved-from object gets -1, so only one destructor closes the socket.
    other.fd_ = -1;
}

LoopbackHttpServer::~LoopbackHttpServer() {
    if (fd_ >= 0) ::close(fd_);
}

void LoopbackHttpServer::serve(HttpHandler handler) {
    for (;;) {
        const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        // A failed accept is simply retried.
        if (client < 0) continue;
        // Each thread gets its own copy of the handler, and the detached thread closes its client
        // socket itself.
        std::thread([client, handler] { serve_connection(client, handler); }).detach();
    }
}

}  // namespace oh::test
