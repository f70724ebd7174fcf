// A tiny HTTP server on 127.0.0.1 and an ephemeral port for login tests: it
// answers every request with one canned response and keeps what it received.
// Bounded: each accept waits at most a few seconds, and the server stops with
// the test.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace oh::testing {

// One client is served at a time on a background thread; respond() and requests() share state with
// that thread under mutex_.
class LoopbackHttpServer {
public:
    struct Request {
        std::string head;  // request line and headers
        std::string body;
    };

    LoopbackHttpServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the kernel pick a free port; getsockname then reads back the one assigned.
        address.sin_port = 0;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 8);
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        // The thread starts last, after listener_ and port_ are set.
        thread_ = std::thread([this] { serve(); });
    }

    ~LoopbackHttpServer() {
        // serve() polls with a 50 ms timeout, so it sees stopping_ within that time; joining
        // before close keeps the thread from polling a closed descriptor.
        stopping_ = true;
        thread_.join();
        ::close(listener_);
    }

    void respond(int status, std::string body) {
        std::lock_guard held(mutex_);
        status_ = status;
        body_ = std::move(body);
        // Resetting the streamed size keeps a size set earlier by respond_streamed from carrying
        // over into this response.
        streamed_size_ = 0;
    }

    // A body of `size` bytes, `start` and then filler, made while it is sent, for
    // replies too large to hold. Sending ends when the client hangs up or stops
    // reading for a few seconds.
    void respond_streamed(int status, std::string start, uint64_t size) {
        std::lock_guard held(mutex_);
        status_ = status;
        body_ = std::move(start);
        streamed_size_ = size;
    }

    // Bytes sent so far over all requests, heads included.
    uint64_t bytes_sent() const { return bytes_sent_.load(); }

    std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

    std::vector<Request> requests() const {
        std::lock_guard held(mutex_);
        return requests_;
    }

private:
    void serve() {
        while (!stopping_) {
            pollfd waiting{listener_, POLLIN, 0};
            // A timeout or poll error just loops back to check stopping_.
            if (::poll(&waiting, 1, 50) <= 0) continue;
            int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            handle(client);
            ::close(client);
        }
    }

    // Reads until the head is complete and content_length body bytes have arrived, at most 1000
    // reads each waiting up to 3 s. If the head never completes or the client goes quiet first,
    // nothing is recorded and no reply is sent.
    void handle(int client) {
        std::string received;
        char buffer[4096];
        size_t body_start = std::string::npos;
        size_t content_length = 0;
        for (int reads = 0; reads < 1000; ++reads) {
            pollfd readable{client, POLLIN, 0};
            if (::poll(&readable, 1, 3000) <= 0) return;
            ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
            if (got <= 0) return;
            received.append(buffer, static_cast<size_t>(got));
            if (body_start == std::string::npos) {
                size_t end = received.find("\r\n\r\n");
                if (end == std::string::npos) continue;
                // Skips the four bytes of the blank line that ends the head.
                body_start = end + 4;
                std::string head = lower(received.substr(0, end));
                size_t field = head.find("content-length:");
                // The head is lowercased so any header case matches; 15 is the length of
                // "content-length:", and stoul skips the spaces after it.
                if (field != std::string::npos) content_length = std::stoul(head.substr(field + 15));
            }
            if (received.size() >= body_start + content_length) break;
        }
        if (body_start == std::string::npos) return;
        int status;
        std::string body;
        uint64_t size;
        {
            std::lock_guard held(mutex_);
            // The head is stored without its closing blank line, and the body is cut to the
            // declared length.
            requests_.push_back({received.substr(0, body_start - 4), received.substr(body_start, content_length)});
            status = status_;
            body = body_;
            // A streamed reply declares its full size; otherwise the header length is the canned
            // body's length.
            size = streamed_size_ != 0 ? streamed_size_ : body_.size();
        }
        std::string head = "HTTP/1.1 " + std::to_string(status) +
                           " Canned\r\nContent-Type: application/json\r\n"
                           "Content-Length: " +
                           std::to_string(size) + "\r\nConnection: close\r\n\r\n";
        if (!send_all(client, head)) return;
        if (!send_all(client, body)) return;
        const std::string filler(1 << 16, 'x');
        // Whatever the body did not cover is sent as 64 KiB chunks of filler, and for a plain
        // respond() left starts at 0. For example, a size of 200000 with a 15-byte start sends
        // three full chunks and then 3377 bytes.
        for (uint64_t left = size - body.size(); left > 0 && !stopping_;) {
            const std::string_view chunk(filler.data(),
                                         static_cast<size_t>(std::min<uint64_t>(left, filler.size())));
            if (!send_all(client, chunk)) return;
            left -= chunk.size();
        }
    }

    bool send_all(int client, std::string_view bytes) {
        while (!bytes.empty()) {
            pollfd writable{client, POLLOUT, 0};
            if (::poll(&writable, 1, 3000) <= 0) return false;
            // MSG_NOSIGNAL turns a client hang-up into a failed send instead of a SIGPIPE.
            const ssize_t wrote = ::send(client, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (wrote <= 0) return false;  // the client hung up
            bytes.remove_prefix(static_cast<size_t>(wrote));
            // Counts only bytes the kernel accepted, so bytes_sent() shows how far a reply got
            // before the client stopped reading.
            bytes_sent_ += static_cast<uint64_t>(wrote);
        }
        return true;
    }

    static std::string lower(std::string text) {
        // The cast to unsigned char keeps tolower defined for bytes above 127.
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    }

    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    int status_ = 200;
    std::string body_ = "{}";
    uint64_t streamed_size_ = 0;
    std::atomic<uint64_t> bytes_sent_{0};
    std::vector<Request> requests_;
};

}  // namespace oh::testing
