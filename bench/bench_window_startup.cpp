// Start-up of the real window: the time from starting the program until its page
// has asked for and received `initialize` (the page logs "Initialized
// successfully" once the reply is in), median of 5 runs after one warm-up, and
// the memory of the program and its WebKit helper processes 2 s later.
//
//   bench_window_startup [program]     (default: ../ostrivan-halvek next to this file)
//
// Without a DISPLAY it starts its own Xvfb. Every run uses the same temporary
// HOME and XDG folders, so only the warm-up creates the data directory.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// posix_spawnp gets this environment, so the children inherit the DISPLAY, HOME and XDG values
// that main sets with setenv.
extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// The child's standard output goes to /dev/null, and its standard error goes to stderr_fd when
// that is given. posix_spawnp searches PATH, so "Xvfb" is found by name. Returns -1 when the spawn
// fails.
pid_t spawn_with_stderr(const std::vector<std::string>& argv, int stderr_fd, int extra_fd = -1) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (stderr_fd >= 0) posix_spawn_file_actions_adddup2(&actions, stderr_fd, 2);
    (void)extra_fd;
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Starts Xvfb on a free display and sets DISPLAY; its process id, or -1.
pid_t start_xvfb() {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    std::vector<std::string> argv = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1920x1080x24",
                                     "-nolisten", "tcp"};
    pid_t pid = spawn_with_stderr(argv, open("/dev/null", O_WRONLY));
    // The parent closes its write end, so a read returns end of file once Xvfb exits.
    close(fds[1]);
    std::string number;
    char c;
    pollfd p{fds[0], POLLIN, 0};
    while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) return -1;
    setenv("DISPLAY", (":" + number).c_str(), 1);
    return pid;
}

// Keeps the Rss and Pss lines of smaps_rollup, whose values are in KiB. A process that is gone
// gives an empty map, which main counts as 0.
std::map<std::string, long> memory_of(pid_t pid) {
    std::map<std::string, long> kib;
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string key;
    long value;
    std::string unit;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        if (fields >> key >> value >> unit && (key == "Rss:" || key == "Pss:")) kib[key] = value;
    }
    return kib;
}

std::string process_name(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

// Finds only direct children: every numeric /proc entry whose parent id matches.
std::vector<pid_t> children_of(pid_t parent) {
    std::vector<pid_t> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
        std::ifstream in(entry.path() / "stat");
        std::string stat;
        std::getline(in, stat);
        // The command name in stat sits in parentheses and may itself hold spaces or ')', so
        // parsing starts after the last ')'. The +2 skips the ") " before the state and the parent
        // id.
        const auto close_paren = stat.rfind(')');
        if (close_paren == std::string::npos) continue;
        std::istringstream rest(stat.substr(close_paren + 2));
        char state;
        pid_t ppid;
        if (rest >> state >> ppid && ppid == parent) found.push_back(std::stoi(name));
    }
    return found;
}

struct Run {
    // -1 until the marker line is seen.
    double ms = -1;
    std::vector<std::pair<std::string, std::map<std::string, long>>> memory;
};

// One start: spawn, wait (at most 30 s) for the initialized line, measure, stop.
Run run_once(const std::string& program, bool measure_memory) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    const auto start = Clock::now();
    pid_t pid = spawn_with_stderr({program, "--automation"}, fds[1]);
    close(fds[1]);
    Run run;
    std::string seen;
    pollfd p{fds[0], POLLIN, 0};
    // The 30 s deadline runs from the start, not from each read: after 12 s, poll may wait 18,000
    // ms more. Chunks are appended to `seen`, so a marker split over two reads is still found.
    while (run.ms < 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            start + std::chrono::seconds(30) - Clock::now()).count();
        if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) break;
        char buffer[4096];
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        // 0 means every writer has closed the pipe, as when the program exits, so the run ends
        // with ms still -1.
        if (n <= 0) break;
        seen.append(buffer, static_cast<size_t>(n));
        if (seen.find("Initialized successfully") != std::string::npos)
            run.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    if (run.ms >= 0 && measure_memory) {
        sleep(2);
        run.memory.emplace_back("program", memory_of(pid));
        for (pid_t child : children_of(pid)) run.memory.emplace_back(process_name(child), memory_of(child));
    }
    // SIGTERM goes to the program alone, and its helper processes may still be running after
    // waitpid returns.
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    // Keep reading until the helpers have let go of the pipe, so they are gone too.
    char drain[4096];
    // Returns at end of file, once every process holding the write end has gone, or after 3 s
    // without output.
    while (poll(&p, 1, 3000) > 0 && read(fds[0], drain, sizeof drain) > 0) {
    }
    close(fds[0]);
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string program =
        argc > 1 ? argv[1] : (fs::canonical("/proc/self/exe").parent_path().parent_path() / "ostrivan-halvek").string();
    if (!fs::exists(program)) {
        std::cerr << "no program at " << program << "\n";
        return 1;
    }
    pid_t xvfb = -1;
    if (std::getenv("DISPLAY") == nullptr) {
        xvfb = start_xvfb();
        if (xvfb < 0) {
            std::cerr << "no DISPLAY and Xvfb could not be started\n";
            return 1;
        }
    }
    // The folder is named by this process id, so every run in this invocation shares it.
    const fs::path home = fs::temp_directory_path() / ("halvek-bench-" + std::to_string(getpid()));
    for (const char* sub : {"data", "config", "cache", "state"}) fs::create_directories(home / sub);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
    setenv("XDG_STATE_HOME", (home / "state").c_str(), 1);
    // The memory backend keeps GSettings changes out of the user's real settings, and
    // NO_AT_BRIDGE=1 keeps GTK from connecting to the accessibility bus.
    setenv("GSETTINGS_BACKEND", "memory", 1);
    setenv("NO_AT_BRIDGE", "1", 1);

    run_once(program, false);  // warm-up: data directory, key, caches
    std::vector<double> times;
    Run last;
    for (int i = 0; i < 5; ++i) {
        // Memory is measured only on the fifth run.
        Run run = run_once(program, i == 4);
        // Failed runs are left out, so the median may cover fewer than 5 runs.
        if (run.ms < 0) {
            std::cerr << "run " << i << ": the page did not report initialized within 30 s\n";
            continue;
        }
        times.push_back(run.ms);
        // If the fifth run fails, `last` stays empty, and only a total of 0 is printed.
        if (i == 4) last = run;
    }
    // xvfb is positive only when it was started here. An existing DISPLAY is left alone.
    if (xvfb > 0) {
        kill(xvfb, SIGTERM);
        waitpid(xvfb, nullptr, 0);
    }
    fs::remove_all(home);
    if (times.empty()) return 1;

    // `times` keeps the run order for printing. The sorted copy gives the median, the upper middle
    // value for an even count.
    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    std::printf("start to page initialized: median %.0f ms over %zu runs (", sorted[sorted.size() / 2], times.size());
    for (size_t i = 0; i < times.size(); ++i) std::printf("%s%.0f", i ? ", " : "", times[i]);
    std::printf(" ms)\n");
    long rss = 0, pss = 0;
    for (const auto& [name, kib] : last.memory) {
        // A missing Rss or Pss key counts as 0.
        const long r = kib.count("Rss:") ? kib.at("Rss:") : 0, s = kib.count("Pss:") ? kib.at("Pss:") : 0;
        std::printf("memory 2 s after: %-22s RSS %6.1f MiB  PSS %6.1f MiB\n", name.c_str(), r / 1024.0, s / 1024.0);
        rss += r;
        pss += s;
    }
    std::printf("memory 2 s after: %-22s RSS %6.1f MiB  PSS %6.1f MiB\n", "total", rss / 1024.0, pss / 1024.0);
    return 0;
}
