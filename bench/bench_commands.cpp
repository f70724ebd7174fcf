// The command layer end to end, through build/command_host as a separate process:
//   1. scan_integrity of one protected directory (a rescan against the previous
//      manifest, with its saves and events) beside
//      `find -type f -print0 | xargs -0 sha256sum` over the same files, on the
//      scan benchmark's two trees:
//        large  about 2,000 files of 1-16 KiB and four files of 20 MiB
//        small  20,000 files of 0-512 bytes
//      Goals: <= 0.4 x sha256sum on the large tree, <= 0.7 x on the small one.
//   2. 1,000 mixed read commands sent while one full scan of both trees runs:
//      every one must be answered exactly once.
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench_support.h"


namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::steady_clock;
using bench::Tree;
using bench::median_seconds;

// command_host with pipes on standard input and output; standard error is dropped.
class Host {
public:
    // The pipes are opened with close-on-exec, and dup2 gives the child copies without that flag,
    // so after execve the child keeps only descriptors 0, 1 and 2 from them. If either pipe fails,
    // no process is started, the descriptors stay -1, and later sends fail. The environment
    // strings are built before fork so the child only points into storage that already exists.
    Host(const fs::path& program, const std::map<std::string, std::string>& environment) {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
        std::vector<std::string> entries;
        for (const auto& [key, value] : environment) entries.push_back(key + "=" + value);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            // Standard error goes to /dev/null so nothing the host prints there mixes with this
            // program's output.
            int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 2);
            // envp points into `entries`, which stays alive until execve replaces the process
            // image.
            std::vector<char*> envp;
            for (std::string& entry : entries) envp.push_back(entry.data());
            envp.push_back(nullptr);
            // execve does not search PATH, so `program` must be a usable path. If it fails,
            // _exit(127) ends the child without running the parent's exit handlers or flushing its
            // copied buffers.
            char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
            ::execve(program.c_str(), argv, envp.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        // The parent keeps only the write end of the child's input and the read end of its output.
        // Closing the child's ends here is what lets a read see end of file once the child exits.
        stdin_ = in[1];
        stdout_ = out[0];
    }

    // waitpid blocks until the child exits. Closing its input first gives the child end of file on
    // standard input. Its output is closed only after the wait, so the child never writes into a
    // closed pipe.
    ~Host() {
        if (stdin_ >= 0) ::close(stdin_);
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
        if (stdout_ >= 0) ::close(stdout_);
    }

    // One request per line. A short or failed write counts as failure and is not retried.
    bool send(const json& request) {
        std::string text = request.dump() + "\n";
        return ::write(stdin_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }

    // The next reply, or null after 10 minutes without one.
    json reply() {
        // buffer_ keeps any bytes past the last returned line, so several replies that arrive in
        // one read are handed out one call at a time. The poll timeout is 600,000 ms. A read of 0
        // bytes (the host closed its output) or an error yields null.
        for (;;) {
            if (size_t end = buffer_.find('\n'); end != std::string::npos) {
                json line = json::parse(buffer_.substr(0, end));
                buffer_.erase(0, end + 1);
                return line;
            }
            pollfd readable{stdout_, POLLIN, 0};
            if (::poll(&readable, 1, 600000) <= 0) return nullptr;
            char chunk[1 << 16];
            ssize_t got = ::read(stdout_, chunk, sizeof chunk);
            if (got <= 0) return nullptr;
            buffer_.append(chunk, static_cast<size_t>(got));
        }
    }

    // Ids count up from 1. The next line read is taken as this request's reply, which holds only
    // while no other request is waiting for an answer.
    json call(const std::string& cmd, const json& args = json::object()) {
        send({{"id", next_id_++}, {"cmd", cmd}, {"args", args}});
        return reply();
    }

private:
    pid_t pid_ = -1;
    int stdin_ = -1;
    int stdout_ = -1;
    std::string buffer_;
    int next_id_ = 1;
};

// HOME and the XDG folders all point under `home`, so each run's data and settings stay inside the
// work folder and are wiped with it.
std::map<std::string, std::string> host_environment(const fs::path& home) {
    return {{"HOME", home.string()},
            {"XDG_DATA_HOME", (home / "share").string()},
            {"XDG_STATE_HOME", (home / "state").string()},
            {"XDG_CONFIG_HOME", (home / "config").string()},
            {"PATH", "/usr/bin:/bin"}};
}

// The first scan builds the manifest and must count every file. The five timed scans are then
// rescans, each checked by verified_files. `ok` gathers failures from inside the timed lambdas, so
// they are reported only after timing.
bool scan_comparison(const fs::path& program, const fs::path& home, const char* name, const Tree& tree,
                     double goal) {
    fs::remove_all(home);
    fs::create_directories(home);
    Host host(program, host_environment(home));
    json added = host.call("add_protected_path", {{"path", tree.root.string()}});
    json first = host.call("scan_integrity");
    if (added["ok"] != true || first["ok"] != true || first["value"][0]["total_files"] != tree.files) {
        std::printf("%s tree: setting up the scan failed: %s %s\n", name, added.dump().c_str(),
                    first.dump().substr(0, 300).c_str());
        return false;
    }
    bool ok = true;
    const double scan = median_seconds(5, [&] {
        json again = host.call("scan_integrity");
        ok = ok && again["ok"] == true && again["value"][0]["verified_files"] == tree.files;
    });
    // The digests go to /dev/null, so the reference pays only for listing, reading and hashing.
    const std::string command = "find '" + tree.root.string() + "' -type f -print0 | xargs -0 sha256sum > /dev/null";
    const double reference = median_seconds(5, [&] { ok = ok && std::system(command.c_str()) == 0; });
    if (!ok) {
        std::printf("%s tree: a timed run failed\n", name);
        return false;
    }
    const double mib = static_cast<double>(tree.bytes) / (1 << 20);
    // For example, a 40 ms scan against a 100 ms reference gives 0.40, which just meets the large
    // tree's goal of 0.4.
    const double ratio = scan / reference;
    std::printf("%s tree: %zu files, %.1f MiB\n", name, tree.files, mib);
    std::printf("  scan_integrity via command_host: %8.1f ms  (%7.0f files/s, %6.0f MiB/s)\n", scan * 1e3,
                static_cast<double>(tree.files) / scan, mib / scan);
    std::printf("  find | sha256sum:                %8.1f ms  (%7.0f files/s, %6.0f MiB/s)\n", reference * 1e3,
                static_cast<double>(tree.files) / reference, mib / reference);
    std::printf("  ratio: %.2f  (goal <= %.1f)  %s\n", ratio, goal, ratio <= goal ? "ok" : "MISSED");
    return true;
}

// The scan and all 1,000 reads are written without waiting, so replies may come back in any order
// and are matched by id, not by position.
bool reads_during_scan(const fs::path& program, const fs::path& home, const Tree& large, const Tree& small) {
    fs::remove_all(home);
    fs::create_directories(home);
    Host host(program, host_environment(home));
    json first = host.call("add_protected_path", {{"path", large.root.string()}});
    host.call("add_protected_path", {{"path", small.root.string()}});
    host.call("scan_integrity");
    const std::string path_id = first["value"]["id"];
    const std::string some_file = (large.root / "dir0" / "file0.dat").string();

    constexpr int kReads = 1000;
    const std::vector<json> reads = {
        {{"cmd", "initialize"}},
        {{"cmd", "get_settings"}},
        {{"cmd", "get_protected_paths"}},
        {{"cmd", "get_events"}, {"args", {{"limit", 20}}}},
        {{"cmd", "get_file_tree"}, {"args", {{"pathId", path_id}}}},
        {{"cmd", "verify_file"}, {"args", {{"filePath", some_file}}}},
        {{"cmd", "check_login"}},
    };
    const auto start = Clock::now();
    host.send({{"id", "scan"}, {"cmd", "scan_integrity"}});
    for (int i = 0; i < kReads; ++i) {
        // Requests cycle through the seven kinds: for example, i = 9 gives 9 % 7 = 2,
        // get_protected_paths.
        json request = reads[static_cast<size_t>(i) % reads.size()];
        request["id"] = i;
        host.send(request);
    }
    std::set<std::string> answered;
    int failures = 0;
    // Exactly 1,001 replies are read. A duplicate reply uses up a slot without growing the set,
    // and a null reply (timeout or closed output) stops the loop early. Either leaves `answered`
    // short.
    for (int i = 0; i < kReads + 1; ++i) {
        json answer = host.reply();
        if (!answer.is_object()) break;
        // The ids are keyed by their JSON text, so "\"scan\"" and the numbers 0 to 999 stay
        // distinct.
        answered.insert(answer["id"].dump());
        if (answer["ok"] != true) ++failures;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // The return value depends only on every id being answered. Failed replies show in the printed
    // status but do not fail the run.
    const bool all = answered.size() == static_cast<size_t>(kReads + 1);
    std::printf("1 full scan + %d mixed reads: %zu of %d answered once, %d failed, %.1f ms in all  %s\n", kReads,
                answered.size(), kReads + 1, failures, seconds * 1e3, all && failures == 0 ? "ok" : "LOST");
    return all;
}

}  // namespace

int main() {
    // command_host is looked for one folder above this executable's own folder, found through
    // /proc/self/exe.
    const fs::path program = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "command_host";
    if (!fs::exists(program)) {
        std::printf("command_host not built at %s\n", program.c_str());
        return 1;
    }
    std::string folder = (fs::temp_directory_path() / "oh-bench-commands-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) return 1;
    bench::ScanTrees trees;
    bool ok = bench::make_scan_trees(folder, trees);
    const Tree& large = trees.large;
    const Tree& small = trees.small;
    const fs::path home = fs::path(folder) / "home";
    // The && chain skips every later stage after the first failure. The stages share `home`, and
    // each one wipes it before starting.
    ok = ok && scan_comparison(program, home, "large-file", large, 0.4) &&
         scan_comparison(program, home, "small-file", small, 0.7) && reads_during_scan(program, home, large, small);
    fs::remove_all(folder);
    return ok ? 0 : 1;
}
