// A login reply far larger than any real one, from a loopback service: anything
// on this machine can answer the default address. The host must refuse it with
// the parse failure and keep its memory to about the size of the limit.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "host_process.h"

namespace {

using namespace oh::reliability;

// Answers one login with status 200 and a body of `body_size` bytes, made as it
// is sent (nothing of that size is ever held here). Stops when the client hangs
// up, when the body is out, or after a bounded time.
class StreamingLoginService {
public:
    explicit StreamingLoginService(uint64_t body_size) : body_size_(body_size) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 4);
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~StreamingLoginService() {
        stopping_ = true;
        thread_.join();
        ::close(listener_);
    }

    std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    uint64_t bytes_sent() const { return sent_.load(); }

private:
    void serve() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!stopping_ && std::chrono::steady_clock::now() < deadline) {
            pollfd waiting{listener_, POLLIN, 0};
            if (::poll(&waiting, 1, 50) <= 0) continue;
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            answer(client, deadline);
            ::close(client);
        }
    }

    void answer(int client, std::chrono::steady_clock::time_point deadline) {
        // The request is not read: the reply starts at once, as a hostile service would.
        const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                 std::to_string(body_size_) + "\r\nConnection: close\r\n\r\n{\"token\":\"";
        if (::send(client, head.data(), head.size(), MSG_NOSIGNAL) < 0) return;
        const std::string chunk(1 << 16, 'x');
        uint64_t left = body_size_ - 10;  // the 10 bytes of {"token":" went with the head
        while (left > 0 && !stopping_ && std::chrono::steady_clock::now() < deadline) {
            const size_t size = static_cast<size_t>(std::min<uint64_t>(left, chunk.size()));
            const ssize_t wrote = ::send(client, chunk.data(), size, MSG_NOSIGNAL);
            if (wrote <= 0) return;  // the client hung up
            left -= static_cast<uint64_t>(wrote);
            sent_ += static_cast<uint64_t>(wrote);
        }
    }

    uint64_t body_size_;
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<uint64_t> sent_{0};
};

// The peak resident size of a process, in KiB, from /proc.
long peak_resident_kib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
    return -1;
}

TEST(LoginReply, SixHundredMebibyteReplyIsRefusedWithinBoundedMemory) {
    constexpr uint64_t kBodySize = uint64_t{600} << 20;
    StreamingLoginService service(kBodySize);
    Sandbox sandbox("login_reply");
    sandbox.set_environment("OSTRIVAN_API_URL", service.base_url());
    HostProcess host(sandbox);
    ASSERT_TRUE(host.started());

    const long before_kib = [&] {
        auto settings = host.call("get_settings");  // started and answering
        EXPECT_TRUE(settings.has_value());
        return peak_resident_kib(host.pid());
    }();
    auto answer = host.call("login", {{"email", "ann@example.invalid"}, {"password", "pw"}});
    ASSERT_TRUE(answer.has_value()) << "no reply";
    EXPECT_EQ(*answer, (json{{"id", 2},
                             {"ok", false},
                             {"error", "Parse error: the response body is larger than 1048576 bytes"}}));
    const long after_kib = peak_resident_kib(host.pid());
    std::printf("login reply of %llu MiB: %llu MiB sent before the host hung up; peak resident %ld KiB before, "
                "%ld KiB after\n",
                static_cast<unsigned long long>(kBodySize >> 20),
                static_cast<unsigned long long>(service.bytes_sent() >> 20), before_kib, after_kib);
    // The limit is 1 MiB; the rest is the program itself. Reading the whole reply took 1.2 GB.
    EXPECT_LT(after_kib - before_kib, 32 * 1024);
    EXPECT_LT(service.bytes_sent(), kBodySize / 10);
    EXPECT_FALSE(std::filesystem::exists(sandbox.root() / "share" / "net.ostrivan.halvek" / "auth_token"));
    EXPECT_EQ(host.finish(), 0);
}

}  // namespace
