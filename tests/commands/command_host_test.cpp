// Drives build/command_host as a separate process through whole sessions.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#ifndef OH_COMMAND_HOST
#error "OH_COMMAND_HOST must name the command_host program"
#endif

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// One running command_host with pipes on its three standard streams.
class HostProcess {
public:
    explicit HostProcess(const std::map<std::string, std::string>& environment) {
        int in[2], out[2], err[2];
        EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);
        std::vector<std::string> entries;
        for (const auto& [key, value] : environment) entries.push_back(key + "=" + value);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::dup2(err[1], 2);
            std::vector<char*> envp;
            for (std::string& entry : entries) envp.push_back(entry.data());
            envp.push_back(nullptr);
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
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(stdout_);
        ::close(stderr_);
    }

    void send_line(const std::string& line) {
        std::string text = line + "\n";
        ASSERT_EQ(::write(stdin_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    void send(const json& request) { send_line(request.dump()); }

    // The next reply line, waiting at most 60 seconds.
    json reply() {
        std::string line;
        if (!next_line(stdout_, out_buffer_, line)) {
            ADD_FAILURE() << "no reply from command_host";
            return nullptr;
        }
        return json::parse(line);
    }

    json call(const std::string& id, const std::string& cmd, const json& args = json::object()) {
        send({{"id", id}, {"cmd", cmd}, {"args", args}});
        json answer = reply();
        EXPECT_EQ(answer["id"], id);
        return answer;
    }

    void close_input() {
        if (stdin_ >= 0) ::close(stdin_);
        stdin_ = -1;
    }

    // Closes standard input and gives the exit status, the rest of standard
    // output and all of standard error.
    int finish(std::string* rest_of_output = nullptr, std::string* errors = nullptr) {
        close_input();
        std::string out = drain(stdout_, out_buffer_);
        std::string err = drain(stderr_, err_buffer_);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        exited_ = true;
        if (rest_of_output) *rest_of_output = out;
        if (errors) *errors = err;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    static bool next_line(int fd, std::string& buffer, std::string& line) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (;;) {
            if (size_t end = buffer.find('\n'); end != std::string::npos) {
                line = buffer.substr(0, end);
                buffer.erase(0, end + 1);
                return true;
            }
            int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            deadline - std::chrono::steady_clock::now())
                                            .count());
            if (left <= 0) return false;
            pollfd readable{fd, POLLIN, 0};
            if (::poll(&readable, 1, left) <= 0) return false;
            char chunk[65536];
            ssize_t got = ::read(fd, chunk, sizeof chunk);
            if (got <= 0) return false;
            buffer.append(chunk, static_cast<size_t>(got));
        }
    }

    static std::string drain(int fd, std::string& buffer) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        std::string all = std::move(buffer);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd readable{fd, POLLIN, 0};
            if (::poll(&readable, 1, 1000) < 0) break;
            char chunk[65536];
            ssize_t got = ::read(fd, chunk, sizeof chunk);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            all.append(chunk, static_cast<size_t>(got));
        }
        return all;
    }

    pid_t pid_ = -1;
    int stdin_ = -1, stdout_ = -1, stderr_ = -1;
    std::string out_buffer_, err_buffer_;
    bool exited_ = false;
};

class CommandHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("oh_command_host_" + std::to_string(::getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_ / "home");
        environment_ = {
            {"HOME", (root_ / "home").string()},
            {"XDG_DATA_HOME", (root_ / "share").string()},
            {"XDG_STATE_HOME", (root_ / "state").string()},
            {"XDG_CONFIG_HOME", (root_ / "config").string()},
            {"PATH", "/usr/bin:/bin"},
        };
        data_dir_ = root_ / "share" / "ostrivan" / "OstrivanHalvek" / "data";
    }
    void TearDown() override { fs::remove_all(root_); }

    fs::path root_;
    fs::path data_dir_;
    std::map<std::string, std::string> environment_;
};

TEST_F(CommandHostTest, WholeSessionFromAddingAFolderToTheReport) {
    fs::path docs = root_ / "docs";
    fs::create_directories(docs / "sub");
    std::ofstream(docs / "a.txt") << "alpha";
    std::ofstream(docs / "sub" / "b.txt") << "beta";
    fs::path report = root_ / "report.json";
    environment_["OSTRIVAN_TEST_FOLDER"] = docs.string();
    environment_["OSTRIVAN_TEST_SAVE_PATH"] = report.string();
    HostProcess host(environment_);

    json selected = host.call("1", "select_directory");
    ASSERT_EQ(selected["ok"], true) << selected;
    EXPECT_EQ(selected["value"], docs.string());

    json added = host.call("2", "add_protected_path", {{"path", selected["value"]}});
    ASSERT_EQ(added["ok"], true) << added;
    const std::string id = added["value"]["id"];

    json first = host.call("3", "scan_integrity");
    ASSERT_EQ(first["ok"], true) << first;
    ASSERT_EQ(first["value"].size(), 1u);
    EXPECT_EQ(first["value"][0]["status"], "verified");
    EXPECT_EQ(first["value"][0]["new_files"], 2);

    std::ofstream(docs / "sub" / "b.txt") << "tampered";
    json second = host.call("4", "scan_integrity");
    ASSERT_EQ(second["ok"], true) << second;
    EXPECT_EQ(second["value"][0]["status"], "compromised");
    EXPECT_EQ(second["value"][0]["modified_files"], 1);

    json verify = host.call("5", "verify_file", {{"filePath", (docs / "sub" / "b.txt").string()}});
    EXPECT_EQ(verify["value"]["verified"], true);  // the baseline moved on with the scan

    json chain = host.call("6", "verify_event_chain");
    EXPECT_EQ(chain["value"]["valid"], true) << chain;

    json exported = host.call("7", "export_report", {{"format", "json"}});
    EXPECT_EQ(exported, (json{{"id", "7"}, {"ok", true}, {"value", nullptr}}));

    json initialize = host.call("8", "initialize");
    EXPECT_EQ(initialize["value"]["state"]["integrity_status"], "compromised");
    EXPECT_EQ(initialize["value"]["state"]["event_chain_valid"], true);

    EXPECT_EQ(host.call("9", "no_such_command")["error"], "Command no_such_command not found");
    EXPECT_EQ(host.call("10", "plugin:fs|read_file")["error"], "Command plugin:fs|read_file not allowed by ACL");
    host.send_line("{not json");
    json bad = host.reply();
    EXPECT_EQ(bad["id"], nullptr);
    EXPECT_EQ(bad["ok"], false);

    std::string rest, errors;
    EXPECT_EQ(host.finish(&rest, &errors), 0);
    EXPECT_EQ(rest, "");
    EXPECT_NE(errors.find(R"({"dialog": "folder", "title": "Select Directory to Protect", "default_name": null})"),
              std::string::npos)
        << errors;
    EXPECT_NE(errors.find(R"({"dialog": "save", "title": "Save Integrity Report", "default_name": "ostrivan_report_)"),
              std::string::npos)
        << errors;

    json report_json = json::parse(read_all(report));
    EXPECT_EQ(report_json["integrity_status"], "compromised");
    ASSERT_EQ(report_json["protected_paths"].size(), 1u);
    EXPECT_EQ(report_json["protected_paths"][0]["id"], id);
    EXPECT_TRUE(report_json["last_scan_time"].is_string());

    std::vector<std::string> kinds;
    for (const json& event : json::parse(read_all(data_dir_ / "event_chain.json"))) kinds.push_back(event["event_type"]);
    EXPECT_EQ(kinds, (std::vector<std::string>{"app_start", "path_added", "scan_started", "scan_completed",
                                               "scan_started", "security_alert", "scan_completed",
                                               "chain_verified"}));
    EXPECT_TRUE(fs::exists(data_dir_ / "manifests" / (id + ".json")));
}

TEST_F(CommandHostTest, ConcurrentRequestsAreAllAnsweredOnceAndCancelledDialogsAnswerNull) {
    HostProcess host(environment_);
    constexpr int kRequests = 40;
    for (int i = 0; i < kRequests; ++i)
        host.send({{"id", i}, {"cmd", i % 4 == 0 ? "scan_integrity" : i % 4 == 1 ? "get_settings" : "get_events"}});
    host.send({{"id", "dialog"}, {"cmd", "select_directory"}});
    host.send({{"id", "no-args"}, {"cmd", "scan_path"}});
    std::set<json> seen;
    for (int i = 0; i < kRequests + 2; ++i) {
        json answer = host.reply();
        ASSERT_TRUE(answer.is_object());
        EXPECT_TRUE(seen.insert(answer["id"]).second) << answer;
        if (answer["id"] == "dialog") {
            EXPECT_EQ(answer["value"], nullptr);
        }
        if (answer["id"] == "no-args") {
            EXPECT_EQ(answer["error"],
                      "invalid args `pathId` for command `scan_path`: command scan_path missing required key pathId");
        }
    }
    EXPECT_EQ(host.finish(), 0);
}

TEST_F(CommandHostTest, FailedStartEndsWithStatus101) {
    fs::create_directories(data_dir_);
    std::ofstream(data_dir_ / "settings.json") << "{}";
    HostProcess host(environment_);
    std::string output, errors;
    EXPECT_EQ(host.finish(&output, &errors), 101);
    EXPECT_EQ(output, "");
    EXPECT_EQ(errors, "Failed to initialize app state: Serialization(\"missing field `auto_scan` at line 1 column 2\")\n");
}

}  // namespace
