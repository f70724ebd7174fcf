// The everyday check at scale, through command_host as the window runs it: a
// rescan (scan_integrity with the manifest in place) of two trees, interleaved
// in one run with the reference tools on the same warm files:
//   mixed  20,000 files of 1-16 KiB and 20 files of 50 MiB
//   tiny   200,000 files of 0-512 bytes
// Beside it: `find | xargs -0 sha256sum`, `hashdeep -r -c sha256`, aide --init
// with 1 and 8 workers (when installed), and a floor: read and SHA-256 of every
// file of the walk's list on one thread per logical processor, nothing stored.
// With the tiny tree protected it also times update_settings and get_file_tree
// and compares the peak memory of a rescan with aide's. Ratios are printed
// against the goals. The trees are kept between runs in OH_BENCH_TREES (else
// /var/tmp/oh-bench-trees).
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "command_host_process.h"
#include "core/integrity/scan_config.h"
#include "core/integrity/walk.h"
#include "core/records.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

using bench::Host;
using bench::seconds_since;

// Takes the values by copy, so sorting leaves the caller's list alone. For an even count it picks
// the upper middle value: {1, 2, 3, 4} gives index 2, so 3. An empty list gives 0, which ratio()
// then prints as not measured, as happens to hashdeep or aide when they are not installed.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// ---- trees -------------------------------------------------------------------

bool write_file(const fs::path& path, size_t size, std::mt19937_64& random) {
    // Copies in 8-byte words from the generator and cuts the last word to the bytes that remain. A
    // size of 13 takes one full word and 5 bytes of a second, and a size of 0 gives an empty file.
    std::string content(size, '\0');
    for (size_t i = 0; i < size; i += 8) {
        const uint64_t word = random();
        std::memcpy(content.data() + i, &word, std::min<size_t>(8, size - i));
    }
    std::ofstream out(path, std::ios::binary);
    out << content;
    // The stream state after the write is returned, so a failed or short write gives false and
    // ensure_tree stops before it writes the marker.
    return static_cast<bool>(out);
}

// Built once and kept: a marker file tells a finished tree from a broken one.
bool ensure_tree(const fs::path& root, size_t small_files, size_t min_size, size_t max_size,
                 size_t big_files) {
    // The marker is written last, so an interrupted build leaves none, and the next run removes
    // the whole root and builds it again.
    if (fs::exists(root / ".complete")) return true;
    std::printf("building %s ...\n", root.c_str());
    std::fflush(stdout);
    fs::remove_all(root);
    // The seed depends on the file count, so the two trees start the generator differently, while
    // each tree starts it the same way on every rebuild.
    std::mt19937_64 random(20261216 + small_files);
    std::uniform_int_distribution<size_t> size_of(min_size, max_size);
    for (size_t i = 0; i < small_files; ++i) {
        // Holds 500 files a folder, and each folder is made at the first file of its group: file
        // 1234 goes in dir2, which was made at i = 1000. The mixed tree gets dir0 to dir39 and the
        // tiny one dir0 to dir399.
        const fs::path folder = root / ("dir" + std::to_string(i / 500));
        if (i % 500 == 0) fs::create_directories(folder);
        if (!write_file(folder / ("file" + std::to_string(i) + ".dat"), size_of(random), random))
            return false;
    }
    if (big_files > 0) fs::create_directories(root / "big");
    for (size_t i = 0; i < big_files; ++i)
        if (!write_file(root / "big" / ("big" + std::to_string(i) + ".bin"), 50u << 20, random)) return false;
    std::ofstream(root / ".complete") << "done";
    return true;
}

// ---- external programs ---------------------------------------------------------

struct Run {
    // Wall time in seconds from fork to the end of the wait, the shell's start-up included.
    double seconds = 0;
    // Taken from ru_maxrss, which Linux gives in KiB.
    long peak_kib = 0;
    // True only for a normal exit with status 0.
    bool ok = false;
};

// Runs the command through /bin/sh -c so that pipes and redirections in it work. If exec fails,
// the child exits with 127, which leaves ok false.
Run run_shell(const std::string& command) {
    const auto start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    return Run{seconds_since(start), usage.ru_maxrss, WIFEXITED(status) && WEXITSTATUS(status) == 0};
}

// `command -v` exits non-zero when the name is not found, so the run's ok doubles as a presence
// test.
bool installed(const char* program) {
    return run_shell(std::string("command -v ") + program + " > /dev/null").ok;
}

// ---- the floor -------------------------------------------------------------------

// Read and SHA-256 of every listed file on one thread per logical processor.
double floor_seconds(const std::vector<std::string>& files) {
    std::atomic<size_t> next{0};
    const auto start = Clock::now();
    std::vector<std::thread> threads;
    // hardware_concurrency may return 0, and the max keeps at least one thread.
    for (unsigned t = 0; t < std::max(1u, std::thread::hardware_concurrency()); ++t) {
        threads.emplace_back([&] {
            // Each thread has its own 64 KiB buffer and digest context, and the counter is all
            // they share.
            std::vector<unsigned char> buffer(1 << 16);
            EVP_MD_CTX* context = EVP_MD_CTX_new();
            unsigned char digest[32];
            for (size_t i; (i = next.fetch_add(1)) < files.size();) {
                const int fd = open(files[i].c_str(), O_RDONLY | O_CLOEXEC);
                // A file that cannot be opened is skipped.
                if (fd < 0) continue;
                EVP_DigestInit_ex(context, EVP_sha256(), nullptr);
                // Stops at end of file (0) or on a read error (-1). After an error the digest
                // covers only what was read.
                for (ssize_t n; (n = read(fd, buffer.data(), buffer.size())) > 0;)
                    EVP_DigestUpdate(context, buffer.data(), static_cast<size_t>(n));
                EVP_DigestFinal_ex(context, digest, nullptr);
                close(fd);
            }
            EVP_MD_CTX_free(context);
        });
    }
    for (std::thread& thread : threads) thread.join();
    return seconds_since(start);
}

// ---- one tree --------------------------------------------------------------------

struct Figures {
    // Times are in seconds, and each is a median except first_scan, which comes from a single run.
    // A zero means the figure was not measured.
    double rescan = 0, first_scan = 0, floor = 0, sha256sum = 0, hashdeep = 0, aide8 = 0, aide1 = 0;
    long rescan_peak_kib = 0, first_scan_peak_kib = 0, aide_peak_kib = 0;
    double update_settings = 0, file_tree = 0;
};

// The configuration sends aide's database to work/aide.db without compression and checks every
// file under the tree with a rule that holds only sha256. Both trees write the same path, so the
// tiny tree's configuration replaces the mixed one.
std::string aide_config(const fs::path& work, const fs::path& tree) {
    const fs::path config = work / "aide.conf";
    std::ofstream(config) << "database_out=file:" << (work / "aide.db").string() << "\n"
                          << "gzip_dbout=no\nreport_url=stdout\nOwn = sha256\n"
                          << tree.string() << " Own\n";
    return config.string();
}

// The walk gives the list of files for the floor, and a first scan on a fresh home builds the
// manifest. Each round then runs the rescan and every reference tool once, so all of them see a
// cache in a similar state. It returns false at the first failed call, with `out` only partly
// filled.
bool measure(const char* name, const fs::path& tree, const fs::path& host_program, const fs::path& work,
             int rounds, Figures& out) {
    const fs::path home = work / (std::string("home-") + name);
    // A fresh home ensures that no manifest is left from an earlier run, so the first scan really
    // is a first scan.
    fs::remove_all(home);
    fs::create_directories(home);
    auto entries = oh::walk_files(oh::ScanConfig::standard(oh::Settings::defaults().exclude_patterns),
                                  tree.string(), [](std::string_view) {});
    if (!entries) return false;
    std::vector<std::string> files;
    for (const oh::FileEntry& entry : *entries) files.push_back(entry.path);
    // clear() alone keeps the capacity, so the entries are also shrunk. During the timing the
    // benchmark then holds only the path strings.
    entries->clear();
    entries->shrink_to_fit();
    floor_seconds(files);  // warms the page cache

    {
        Host host(host_program, home);
        if (!host.call("add_protected_path", {{"path", tree.string()}})) return false;
        double first = 0;
        if (!host.call("scan_integrity", json::object(), &first)) return false;
        out.first_scan = first;
        // Read while the child is still alive. VmHWM covers its whole life, start-up included.
        out.first_scan_peak_kib = host.peak_kib();
    }
    const bool have_hashdeep = installed("hashdeep");
    const bool have_aide = installed("aide");
    const std::string config = have_aide ? aide_config(work, tree) : "";
    // Single quotes keep a path with spaces as one word for the shell.
    const std::string quoted = "'" + tree.string() + "'";
    std::vector<double> rescan, floor, sha, deep, aide8, aide1;
    for (int round = 0; round < rounds; ++round) {
        {
            // A new host each round means every rescan loads the manifest from disk again. The
            // get_settings reply first lets that loading finish outside the timed call.
            Host host(host_program, home);
            double seconds = 0;
            // Start-up (loading the manifest) is over once a first reply comes.
            if (!host.call("get_settings", json::object())) return false;
            if (!host.call("scan_integrity", json::object(), &seconds)) return false;
            rescan.push_back(seconds);
            // The peak kept is the largest over all rounds.
            out.rescan_peak_kib = std::max(out.rescan_peak_kib, host.peak_kib());
        }
        floor.push_back(floor_seconds(files));
        sha.push_back(
            run_shell("find " + quoted + " -type f -print0 | xargs -0 sha256sum > /dev/null").seconds);
        if (have_hashdeep)
            deep.push_back(run_shell("hashdeep -r -c sha256 " + quoted + " > /dev/null").seconds);
        if (have_aide) {
            Run eight = run_shell("aide --init -c " + config + " --workers=8 > /dev/null 2>&1");
            aide8.push_back(eight.seconds);
            Run one = run_shell("aide --init -c " + config + " --workers=1 > /dev/null 2>&1");
            aide1.push_back(one.seconds);
            // The aide peak is the largest over both worker counts and all rounds.
            out.aide_peak_kib = std::max({out.aide_peak_kib, eight.peak_kib, one.peak_kib});
        }
    }
    out.rescan = median(rescan);
    out.floor = median(floor);
    out.sha256sum = median(sha);
    out.hashdeep = median(deep);
    out.aide8 = median(aide8);
    out.aide1 = median(aide1);

    // This host lives to the end of the function, and its destructor then waits for it to exit.
    Host host(host_program, home);
    auto paths = host.call("get_protected_paths", json::object());
    // Index 0 is taken as the tree added above, because this home holds no other protected path.
    if (!paths || paths->empty()) return false;
    const std::string id = (*paths)[0]["id"];
    std::vector<double> settings_times, tree_times;
    for (int round = 0; round < 5; ++round) {
        // Each round starts from the defaults and sets the interval to a new value, 60 to 64, so
        // every call carries a change.
        json settings = json::parse(oh::Settings::defaults().to_json());
        settings["scan_interval_minutes"] = 60 + round;
        double seconds = 0;
        if (!host.call("update_settings", {{"settings", settings}}, &seconds)) return false;
        settings_times.push_back(seconds);
        if (!host.call("get_file_tree", {{"pathId", id}}, &seconds)) return false;
        tree_times.push_back(seconds);
    }
    out.update_settings = median(settings_times);
    out.file_tree = median(tree_times);
    return true;
}

void ratio(const char* what, double value, double against, double goal) {
    if (against <= 0) {
        std::printf("  %-42s   (not measured)\n", what);
        return;
    }
    const double r = value / against;
    std::printf("  %-42s %6.3f  (goal <= %.2f)  %s\n", what, r, goal, r <= goal ? "ok" : "MISSED");
}

// `tiny` picks the tighter goals, and it adds the memory and command ratios that are printed only
// for the tiny tree.
void report(const char* name, const Figures& f, bool tiny) {
    std::printf("%s tree (medians, seconds)\n", name);
    std::printf(
        "  rescan %.3f  first scan %.3f  floor %.3f  sha256sum %.3f  hashdeep %.3f  aide-8 %.3f  aide-1 "
        "%.3f\n",
        f.rescan, f.first_scan, f.floor, f.sha256sum, f.hashdeep, f.aide8, f.aide1);
    std::printf("  peak memory: rescan %ld KiB, first scan %ld KiB, aide --init %ld KiB\n", f.rescan_peak_kib,
                f.first_scan_peak_kib, f.aide_peak_kib);
    std::printf("  update_settings %.4f s, get_file_tree %.4f s\n", f.update_settings, f.file_tree);
    ratio("rescan / floor", f.rescan, f.floor, tiny ? 2.0 : 1.5);
    ratio("rescan / hashdeep", f.rescan, f.hashdeep, tiny ? 0.35 : 0.4);
    if (tiny) {
        ratio("rescan / sha256sum", f.rescan, f.sha256sum, 0.5);
        ratio("rescan peak memory / aide --init's", static_cast<double>(f.rescan_peak_kib),
              static_cast<double>(f.aide_peak_kib), 0.75);
        ratio("first scan peak memory / aide --init's", static_cast<double>(f.first_scan_peak_kib),
              static_cast<double>(f.aide_peak_kib), 1.0);
        ratio("update_settings / rescan", f.update_settings, f.rescan, 0.02);
        ratio("get_file_tree / rescan", f.file_tree, f.rescan, 0.25);
    }
    // The goal lets a first scan take at most 10% longer than a rescan.
    ratio("first scan / rescan", f.first_scan, f.rescan, 1.10);
}

}  // namespace

int main(int, char** argv) {
    // Looks for command_host in the folder above the one that holds this benchmark.
    const std::optional<fs::path> found_host = bench::command_host_beside(argv[0]);
    if (!found_host) return 1;
    const fs::path& host_program = *found_host;
    const char* cache = std::getenv("OH_BENCH_TREES");
    const fs::path trees = cache ? fs::path(cache) : fs::path("/var/tmp/oh-bench-trees");
    const fs::path mixed = trees / "mixed";
    const fs::path tiny = trees / "tiny";
    // The mixed tree holds 20,000 files of 1 to 16 KiB plus 20 big files, and the tiny tree
    // 200,000 files of 0 to 512 bytes. Because of the ||, the tiny tree is not built if the mixed
    // one fails.
    if (!ensure_tree(mixed, 20000, 1024, 16 * 1024, 20) || !ensure_tree(tiny, 200000, 0, 512, 0)) {
        std::printf("could not build the trees in %s\n", trees.c_str());
        return 1;
    }
    std::string work = (fs::temp_directory_path() / "oh-bench-rescan-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place inside the string's own buffer.
    if (mkdtemp(work.data()) == nullptr) return 1;
    Figures mixed_figures, tiny_figures;
    // The tiny tree is measured only if the mixed one succeeded. Both share the work folder but
    // use separate homes.
    const bool ok = measure("mixed", mixed, host_program, work, 3, mixed_figures) &&
                    measure("tiny", tiny, host_program, work, 3, tiny_figures);
    // The work folder is removed whether or not the runs succeeded, while the trees stay for later
    // runs.
    fs::remove_all(work);
    if (!ok) {
        std::printf("benchmark failed\n");
        return 1;
    }
    report("mixed", mixed_figures, false);
    report("tiny", tiny_figures, true);
    return 0;
}
