// A login reply far larger than any real one, from a loopback service: anything
// on this machine can answer the default address. The host must refuse it with
// the parse failure and keep its memory to about the size of the limit.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "commands/loopback_http_server.h"
#include "host_process.h"

namespace {

using namespace oh::reliability;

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
    oh::testing::LoopbackHttpServer service;
    service.respond_streamed(200, R"({"token":")", kBodySize);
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
    std::printf(
        "login reply of %llu MiB: %llu MiB sent before the host hung up; peak resident %ld KiB before, "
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
