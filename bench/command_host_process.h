// command_host as a child process, the way the window's page reaches the
// commands: one request a line in, one reply a line out. Its standard error is
// dropped; its data folder lives under the given home.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace bench {

inline double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// build/command_host, found from a benchmark's own path (build/bench/NAME);
// says so and gives nothing when it is not built.
inline std::optional<std::filesystem::path> command_host_beside(const char* argv0) {
    std::filesystem::path program =
        std::filesystem::canonical(std::filesystem::path(argv0)).parent_path().parent_path() / "command_host";
    if (std::filesystem::exists(program)) return program;
    std::printf("command_host not found at %s\n", program.c_str());
    return std::nullopt;
}

class Host {
public:
    Host(const std::filesystem::path& program, const std::filesystem::path& home) {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            const int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, 2);
            close(in[1]);
            close(out[0]);
            setenv("HOME", home.c_str(), 1);
            setenv("XDG_DATA_HOME", (home / "share").c_str(), 1);
            setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
            setenv("XDG_STATE_HOME", (home / "state").c_str(), 1);
            execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        to_ = fdopen(in[1], "w");
        from_ = fdopen(out[0], "r");
    }
    ~Host() {
        if (to_) std::fclose(to_);
        if (from_) std::fclose(from_);
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
    }

    std::optional<nlohmann::json> call(const std::string& command, const nlohmann::json& args,
                                       double* seconds = nullptr) {
        const nlohmann::json request = {{"id", ++id_}, {"cmd", command}, {"args", args}};
        const auto start = std::chrono::steady_clock::now();
        std::fprintf(to_, "%s\n", request.dump().c_str());
        std::fflush(to_);
        char* buffer = nullptr;
        size_t capacity = 0;
        const ssize_t length = getline(&buffer, &capacity, from_);
        std::string line(buffer != nullptr && length > 0 ? buffer : "",
                         length > 0 ? static_cast<size_t>(length) : 0);
        std::free(buffer);
        // Until the whole reply has arrived; reading it here is not the program's time.
        if (seconds) *seconds = seconds_since(start);
        nlohmann::json reply = nlohmann::json::parse(line, nullptr, false);
        if (reply.is_discarded() || !reply.value("ok", false)) {
            std::printf("  %s failed: %s\n", command.c_str(), line.substr(0, 200).c_str());
            return std::nullopt;
        }
        return reply["value"];
    }

    long peak_kib() const { return status_kib("VmHWM:"); }
    long resident_kib() const { return status_kib("VmRSS:"); }

    // Ends input and waits: the next host on the same home may start at once.
    void stop() {
        if (to_) std::fclose(to_);
        to_ = nullptr;
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    // A figure of the child's /proc/<pid>/status, in KiB.
    long status_kib(std::string_view field) const {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.starts_with(field)) return std::stol(line.substr(field.size()));
        return 0;
    }

    pid_t pid_ = -1;
    FILE* to_ = nullptr;
    FILE* from_ = nullptr;
    int id_ = 0;
};

}  // namespace bench
