// What the run holds of a large chain, through command_host as the window runs
// it: chains of about 12 MB and 85 MB of security alerts (each naming 100
// files, as a folder that changes a lot leaves them), written with the data
// folder's own signing key. Printed for each: the process's resident memory
// after a command and its peak, beside a fresh process on an empty folder; the
// time of a scan (of a small folder), of a verification, of initialize (median
// of 5: the page reads it after every command) and of get_settings (median of
// 15, a command that never reads the chain), against the goal of at
// most 2x the chain's bytes held above the fresh process.
//
//   bench_chain_memory [path/to/command_host]   (default: the one beside this build)
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "command_host_process.h"
#include "core/events/event_chain.h"
#include "core/storage/app_state.h"
#include "core/text/clock.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

fs::path data_dir_of(const fs::path& home) { return home / "share/ostrivan/OstrivanHalvek/data"; }

// The host's environment in this process too, so that the state it loads
// (and with it the signing key) is the host's.
void use_home(const fs::path& home) {
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "share").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv("XDG_STATE_HOME", (home / "state").c_str(), 1);
}

json alert_data(size_t round) {
    json files = json::array();
    for (size_t i = 0; i < 100; ++i)
        files.push_back({{"path", "/home/user/projects/site/assets/generated/build-output/file_" +
                                      std::to_string(round) + "_" + std::to_string(i) + ".conf"},
                         {"change", "modified"},
                         {"old_hash", std::string(64, 'a')},
                         {"new_hash", std::string(64, 'b')}});
    return {{"path", "/home/user/projects/site"}, {"reason", "changed"}, {"changed_files", files},
            {"changed_files_total", 1100}, {"modified_files", 1100}, {"deleted_files", 0}};
}

// Appends signed alerts with the folder's key until the chain holds `bytes`.
bool grow_chain(const fs::path& home, uintmax_t bytes) {
    use_home(home);
    auto state = oh::AppState::load_from(data_dir_of(home));
    if (!state || !state->signing_key) return false;
    auto chain = oh::EventChain::load(state->data_dir, state->settings.max_event_history);
    if (!chain) return false;
    oh::SystemClock clock;
    std::vector<oh::NewEvent> events;
    const size_t per_event = json(alert_data(0)).dump(2).size() + 600;
    for (size_t round = 0; round * per_event < bytes; ++round)
        events.push_back({oh::EventType::SecurityAlert, oh::Severity::Critical,
                          "Integrity violation detected in: /home/user/projects/site", alert_data(round)});
    return chain->add_events(std::move(events), state->signing_key.get(), clock).has_value();
}

struct Figures {
    double chain_mb = 0;
    long fresh_kib = 0, after_command_kib = 0, peak_kib = 0;
    double scan = 0, verify = 0, initialize = 0, get_settings = 0;
};

bool measure(const fs::path& program, const fs::path& work, uintmax_t bytes, Figures& out) {
    const fs::path home = work / ("home-" + std::to_string(bytes));
    const fs::path tree = work / ("tree-" + std::to_string(bytes));
    fs::create_directories(tree);
    for (int i = 0; i < 20; ++i) std::ofstream(tree / ("f" + std::to_string(i))) << i;
    {
        bench::Host host(program, home);
        if (!host.call("add_protected_path", {{"path", tree.string()}})) return false;
        host.stop();
    }
    if (!grow_chain(home, bytes)) return false;
    out.chain_mb = static_cast<double>(fs::file_size(data_dir_of(home) / "event_chain.json")) / 1e6;

    {
        bench::Host fresh(program, work / "fresh");
        if (!fresh.call("get_settings", json::object())) return false;
        out.fresh_kib = fresh.resident_kib();
        fresh.stop();
    }
    bench::Host host(program, home);
    if (!host.call("scan_integrity", json::object(), &out.scan)) return false;
    auto verified = host.call("verify_event_chain", json::object(), &out.verify);
    if (!verified) return false;
    // The page reads initialize again after every command it sends.
    std::vector<double> starts;
    for (int i = 0; i < 5; ++i) {
        double seconds = 0;
        if (!host.call("initialize", json::object(), &seconds)) return false;
        starts.push_back(seconds);
    }
    std::sort(starts.begin(), starts.end());
    out.initialize = starts[starts.size() / 2];
    std::vector<double> settings;
    for (int i = 0; i < 15; ++i) {
        double seconds = 0;
        if (!host.call("get_settings", json::object(), &seconds)) return false;
        settings.push_back(seconds);
    }
    std::sort(settings.begin(), settings.end());
    out.get_settings = settings[settings.size() / 2];
    out.after_command_kib = host.resident_kib();
    out.peak_kib = host.peak_kib();
    host.stop();
    return true;
}

void report(const Figures& f) {
    const double held_mb = static_cast<double>(f.after_command_kib - f.fresh_kib) * 1024.0 / 1e6;
    std::printf("chain %.1f MB\n", f.chain_mb);
    std::printf("  resident after a command %.0f MiB, fresh process %.0f MiB, peak %.0f MiB\n",
                f.after_command_kib / 1024.0, f.fresh_kib / 1024.0, f.peak_kib / 1024.0);
    std::printf("  held above the fresh process: %.1f MB = %.2fx the chain (goal <= 2x)  %s\n", held_mb,
                held_mb / f.chain_mb, held_mb <= 2 * f.chain_mb ? "met" : "NOT MET");
    std::printf("  scan %.3f s  verify %.3f s  initialize %.3f s  get_settings %.2f ms\n", f.scan, f.verify,
                f.initialize, f.get_settings * 1e3);
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<fs::path> program;
    if (argc > 1) program = fs::path(argv[1]);
    else program = bench::command_host_beside(argv[0]);
    if (!program) return 1;
    std::string work = (fs::temp_directory_path() / "oh-bench-chain-memory-XXXXXX").string();
    if (mkdtemp(work.data()) == nullptr) return 1;
    std::printf("command_host: %s\n", program->c_str());
    bool ok = true;
    for (const uintmax_t bytes : {uintmax_t{11'100'000}, uintmax_t{78'500'000}}) {
        Figures figures;
        if (!measure(*program, work, bytes, figures)) {
            std::printf("benchmark failed at %ju bytes\n", bytes);
            ok = false;
            break;
        }
        report(figures);
    }
    if (!std::getenv("OH_BENCH_KEEP")) fs::remove_all(work);
    return ok ? 0 : 1;
}
