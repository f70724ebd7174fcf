// One command_host process for the tests that drive it from outside (the
// command host's own tests and the reliability tests): its own data folder
// (through HOME and the XDG variables), pipes on its three standard streams,
// an optional step run in the child just before exec (resource limits, signal
// dispositions, a private mount namespace), and SIGKILL on demand.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#ifndef OH_COMMAND_HOST
#error "OH_COMMAND_HOST must name the command_host program"
#endif

namespace oh::reliability {

namespace fs = std::filesystem;
using nlohmann::json;

inline std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

inline void write_bytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// A private folder tree for one test: HOME, the XDG folders and the program's
// data folder below them; removed when the test ends.
class Sandbox {
public:
    explicit Sandbox(const std::string& name) {
        root_ = fs::temp_directory_path() / ("oh_reliability_" + std::to_string(::getpid()) + "_" + name);
        fs::remove_all(root_);
        fs::create_directories(root_ / "home");
        environment_ = {
            {"HOME", (root_ / "home").string()},
            {"XDG_DATA_HOME", (root_ / "share").string()},
            {"XDG_STATE_HOME", (root_ / "state").string()},
            {"XDG_CONFIG_HOME", (root_ / "config").string()},
            {"PATH", "/usr/bin:/bin"},
        };
    }
    ~Sandbox() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    const fs::path& root() const { return root_; }
    fs::path data_dir() const { return root_ / "share" / "ostrivan" / "OstrivanHalvek" / "data"; }
    const std::map<std::string, std::string>& environment() const { return environment_; }
    // One more variable for the hosts started after this (a dialog answer, a service address).
    void set_environment(const std::string& key, const std::string& value) { environment_[key] = value; }
    void unset_environment(const std::string& key) { environment_.erase(key); }

private:
    fs::path root_;
    std::map<std::string, std::string> environment_;
};

class HostProcess {
public:
    using ChildStep = std::function<void()>;

    explicit HostProcess(const Sandbox& sandbox, const ChildStep& before_exec = {}) {
        // A write to a host that was just killed must fail, not end the test.
        static const bool pipe_signal_ignored = [] { return ::signal(SIGPIPE, SIG_IGN) != SIG_ERR; }();
        (void)pipe_signal_ignored;
        int in[2], out[2], err[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return;
        std::vector<std::string> entries;
        for (const auto& [key, value] : sandbox.environment()) entries.push_back(key + "=" + value);
        std::vector<char*> envp;
        for (std::string& entry : entries) envp.push_back(entry.data());
        envp.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::dup2(err[1], 2);
            ::signal(SIGPIPE, SIG_DFL);
            if (before_exec) before_exec();
            char* argv[] = {const_cast<char*>(OH_COMMAND_HOST), nullptr};
            ::execve(OH_COMMAND_HOST, argv, envp.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        ::close(err[1]);
        stdin_ = in[1];
        stdout_ = out[0];
        stderr_ = err[0];
    }

    ~HostProcess() {
        close_input();
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (stdout_ >= 0) ::close(stdout_);
        if (stderr_ >= 0) ::close(stderr_);
    }
    HostProcess(const HostProcess&) = delete;
    HostProcess& operator=(const HostProcess&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // One request line; false once the host no longer reads (it was killed).
    bool send(const json& request) { return send_line(request.dump()); }

    // A line as it is, well-formed or not.
    bool send_line(const std::string& line) {
        const std::string text = line + "\n";
        size_t done = 0;
        while (done < text.size()) {
            ssize_t wrote = ::write(stdin_, text.data() + done, text.size() - done);
            if (wrote < 0 && errno == EINTR) continue;
            if (wrote <= 0) return false;
            done += static_cast<size_t>(wrote);
        }
        return true;
    }

    // The next reply, or nothing when output ended or `limit` passed.
    std::optional<json> reply(std::chrono::milliseconds limit = std::chrono::seconds(120)) {
        std::string line;
        if (!next_line(stdout_, out_buffer_, line, limit)) return std::nullopt;
        return json::parse(line, nullptr, false);
    }

    // Sends one request and waits for its reply.
    std::optional<json> call(const std::string& cmd, const json& args = json::object()) {
        return call_as(next_id_++, cmd, args);
    }
    // The same with the request's id chosen by the caller.
    std::optional<json> call_as(const json& id, const std::string& cmd, const json& args = json::object()) {
        if (!send({{"id", id}, {"cmd", cmd}, {"args", args}})) return std::nullopt;
        auto answer = reply();
        if (answer && (*answer)["id"] != id) return std::nullopt;
        return answer;
    }

    void close_input() {
        if (stdin_ >= 0) ::close(stdin_);
        stdin_ = -1;
    }

    void kill_now() {
        if (pid_ > 0 && !reaped_) ::kill(pid_, SIGKILL);
    }

    // Closes input, waits for the end and gives the exit status (-signal when
    // killed), with the rest of standard output and all of standard error.
    int finish(std::string* rest_of_output = nullptr, std::string* errors = nullptr) {
        close_input();
        std::string out = drain(stdout_, out_buffer_);
        std::string err = drain(stderr_, err_buffer_);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        reaped_ = true;
        if (rest_of_output) *rest_of_output = out;
        if (errors) *errors = err;
        if (WIFSIGNALED(status)) return -WTERMSIG(status);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1000;
    }

    // Reads standard error collected so far without waiting long.
    std::string errors_so_far() {
        read_available(stderr_, err_buffer_, std::chrono::milliseconds(50));
        return err_buffer_;
    }

private:
    static bool read_available(int fd, std::string& buffer, std::chrono::milliseconds limit) {
        pollfd readable{fd, POLLIN, 0};
        int ready = ::poll(&readable, 1, static_cast<int>(limit.count()));
        if (ready <= 0) return false;
        char chunk[65536];
        ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got <= 0) return false;
        buffer.append(chunk, static_cast<size_t>(got));
        return true;
    }

    static bool next_line(int fd, std::string& buffer, std::string& line, std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            if (size_t end = buffer.find('\n'); end != std::string::npos) {
                line = buffer.substr(0, end);
                buffer.erase(0, end + 1);
                return true;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            if (!read_available(fd, buffer, left)) return false;
        }
    }

    static std::string drain(int fd, std::string& buffer) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        std::string all = std::move(buffer);
        buffer.clear();
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd readable{fd, POLLIN, 0};
            if (::poll(&readable, 1, 1000) < 0 && errno != EINTR) break;
            char chunk[65536];
            ssize_t got = ::read(fd, chunk, sizeof chunk);
            if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (got <= 0) break;
            all.append(chunk, static_cast<size_t>(got));
        }
        return all;
    }

    pid_t pid_ = -1;
    int stdin_ = -1, stdout_ = -1, stderr_ = -1;
    std::string out_buffer_, err_buffer_;
    bool reaped_ = false;
    int next_id_ = 1;
};

}  // namespace oh::reliability
