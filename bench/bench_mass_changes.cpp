// A folder that changes a lot, through command_host as the window runs it:
// 200 full scans in one run, each finding the same 1,100 files modified (their
// content flips between two versions), beside the same run with 10 changes per
// scan. Every compromised scan appends a security_alert that names its files,
// so this is where the chain's size, the scans' time and the process's memory
// would grow with the history. Printed: the chain file's size, the first and
// the last scans (medians of five), a verification at the end, and the
// process's resident and peak memory after the last command, against the goals.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "command_host_process.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr int kScans = 200;
constexpr size_t kFiles = 1200;

struct Figures {
    double first_scans = 0, last_scans = 0, verify = 0;
    uintmax_t chain_bytes = 0;
    long resident_kib = 0, peak_kib = 0;
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

bool write_files(const fs::path& tree, size_t changed, int version) {
    for (size_t i = 0; i < kFiles; ++i) {
        const int content = i < changed ? version : 0;
        std::ofstream out(tree / ("settings_" + std::to_string(i) + ".conf"), std::ios::binary);
        out << "file " << i << " version " << content << '\n';
        if (!out) return false;
    }
    return true;
}

bool measure(const fs::path& host_program, const fs::path& work, size_t changed, Figures& out) {
    const fs::path home = work / ("home-" + std::to_string(changed));
    const fs::path tree = work / ("tree-" + std::to_string(changed));
    fs::create_directories(home);
    fs::create_directories(tree);
    if (!write_files(tree, changed, 0)) return false;

    bench::Host host(host_program, home);
    if (!host.call("add_protected_path", {{"path", tree.string()}})) return false;
    if (!host.call("scan_integrity", json::object())) return false;
    std::vector<double> scans;
    for (int scan = 1; scan <= kScans; ++scan) {
        if (!write_files(tree, changed, scan % 2 == 1 ? 1 : 0)) return false;
        double seconds = 0;
        if (!host.call("scan_integrity", json::object(), &seconds)) return false;
        scans.push_back(seconds);
    }
    auto verified = host.call("verify_event_chain", json::object(), &out.verify);
    if (!verified || !(*verified)["valid"].get<bool>()) return false;
    out.first_scans = median({scans.begin(), scans.begin() + 5});
    out.last_scans = median({scans.end() - 5, scans.end()});
    out.resident_kib = host.resident_kib();
    out.peak_kib = host.peak_kib();
    host.stop();
    out.chain_bytes = fs::file_size(home / "share/ostrivan/OstrivanHalvek/data/event_chain.json");
    return true;
}

void report(size_t changed, const Figures& f) {
    std::printf("%zu modified files per scan, %d scans\n", changed, kScans);
    std::printf("  chain %.2f MB  first scans %.3f s  last scans %.3f s  verify %.3f s\n",
                static_cast<double>(f.chain_bytes) / 1e6, f.first_scans, f.last_scans, f.verify);
    std::printf("  after the last command: resident %.0f MiB, peak %.0f MiB\n", f.resident_kib / 1024.0,
                f.peak_kib / 1024.0);
}

void goal(const char* what, double value, double limit) {
    std::printf("  %-38s %8.2f  (goal <= %.0f)  %s\n", what, value, limit, value <= limit ? "ok" : "MISSED");
}

}  // namespace

int main(int, char** argv) {
    const std::optional<fs::path> found_host = bench::command_host_beside(argv[0]);
    if (!found_host) return 1;
    const fs::path& host_program = *found_host;
    std::string work = (fs::temp_directory_path() / "oh-bench-mass-XXXXXX").string();
    if (mkdtemp(work.data()) == nullptr) return 1;
    Figures few, many;
    const bool ok = measure(host_program, work, 10, few) && measure(host_program, work, 1100, many);
    fs::remove_all(work);
    if (!ok) {
        std::printf("benchmark failed\n");
        return 1;
    }
    report(10, few);
    report(1100, many);
    std::printf("1,100 changes per scan against the goals\n");
    goal("chain size, MB", static_cast<double>(many.chain_bytes) / 1e6, 8);
    goal("last scans / first scans", many.last_scans / many.first_scans, 3);
    goal("peak memory, MiB", many.peak_kib / 1024.0, 300);
    return 0;
}
