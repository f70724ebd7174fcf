// A full scan of one protected directory through scan_protected_path, on one
// thread, beside `find -type f -print0 | xargs -0 sha256sum` over the same
// files, measured in the same run on two trees:
//   large  about 2,000 files of 1-16 KiB and four files of 20 MiB
//   small  20,000 files of 0-512 bytes
// Each scan compares against the manifest of the previous one, as a real
// rescan does. Goals: scan <= 0.4 x sha256sum on the large tree and
// <= 0.7 x on the small one.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/integrity/scan.h"
#include "core/io/atomic_file.h"
#include "core/records.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Median and best of several runs: the machine may be busy with other work, and
// the best run shows what each side costs when it is not disturbed.
struct Timing {
    double median = 0;
    double best = 0;
};

Timing time_runs(int runs, const std::function<void()>& body) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        body();
        times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return Timing{times[times.size() / 2], times.front()};
}

struct Tree {
    fs::path root;
    size_t files = 0;
    uint64_t bytes = 0;
};

// Files of random content spread over folders of `per_folder` files each.
bool fill_tree(Tree& tree, std::mt19937_64& random, size_t count, size_t min_size, size_t max_size,
               size_t per_folder) {
    std::uniform_int_distribution<size_t> size_of(min_size, max_size);
    std::string content;
    for (size_t i = 0; i < count; ++i) {
        const fs::path folder = tree.root / ("dir" + std::to_string(i / per_folder));
        if (i % per_folder == 0) fs::create_directories(folder);
        content.resize(size_of(random));
        for (char& c : content) c = static_cast<char>(random());
        if (!oh::write_file_atomic(folder / ("file" + std::to_string(i) + ".dat"), content)) return false;
        ++tree.files;
        tree.bytes += content.size();
    }
    return true;
}

struct Comparison {
    Timing scan;
    Timing reference;
};

bool compare(const Tree& tree, Comparison& out) {
    const oh::ScanConfig config = oh::ScanConfig::standard(oh::Settings::defaults().exclude_patterns);
    oh::ProtectedPath protected_path;
    protected_path.id = "bench";
    protected_path.path = tree.root.string();
    // The first scan warms the page cache and gives the previous manifest.
    auto first = oh::scan_protected_path(config, protected_path, nullptr);
    if (!first || first->result.total_files != tree.files) {
        std::printf("scan of %s failed or missed files\n", protected_path.path.c_str());
        return false;
    }
    const std::vector<oh::FileEntry> previous = first->entries;
    bool ok = true;
    out.scan = time_runs(7, [&] {
        auto again = oh::scan_protected_path(config, protected_path, &previous);
        ok = ok && again && again->result.verified_files == tree.files;
    });
    const std::string command =
        "find '" + tree.root.string() + "' -type f -print0 | xargs -0 sha256sum > /dev/null";
    out.reference = time_runs(7, [&] { ok = ok && std::system(command.c_str()) == 0; });
    return ok;
}

void report(const char* name, const Tree& tree, const Comparison& c, double goal) {
    const double mib = static_cast<double>(tree.bytes) / (1 << 20);
    const double files = static_cast<double>(tree.files);
    const double ratio = c.scan.median / c.reference.median;
    std::printf("%s tree: %zu files, %.1f MiB (median of 7 runs; best run in brackets)\n", name, tree.files,
                mib);
    std::printf("  scan_protected_path: %8.1f ms [%8.1f]  (%7.0f files/s, %6.0f MiB/s)\n",
                c.scan.median * 1e3, c.scan.best * 1e3, files / c.scan.median, mib / c.scan.median);
    std::printf("  find | sha256sum:    %8.1f ms [%8.1f]  (%7.0f files/s, %6.0f MiB/s)\n",
                c.reference.median * 1e3, c.reference.best * 1e3, files / c.reference.median,
                mib / c.reference.median);
    std::printf("  ratio scan / sha256sum: %.2f [%.2f]  (goal <= %.1f)  %s\n", ratio,
                c.scan.best / c.reference.best, goal, ratio <= goal ? "ok" : "MISSED");
}

}  // namespace

int main() {
    std::string folder = (fs::temp_directory_path() / "oh-bench-scan-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) return 1;
    std::mt19937_64 random(20261216);

    Tree large{fs::path(folder) / "large"};
    Tree small{fs::path(folder) / "small"};
    bool ok =
        fill_tree(large, random, 2000, 1024, 16 * 1024, 200) && fill_tree(small, random, 20000, 0, 512, 500);
    if (ok) {
        // The few big files go in a folder of their own.
        Tree big{large.root / "big"};
        ok = fill_tree(big, random, 4, 20u << 20, 20u << 20, 4);
        large.files += big.files;
        large.bytes += big.bytes;
    }
    Comparison large_result{}, small_result{};
    ok = ok && compare(large, large_result) && compare(small, small_result);
    fs::remove_all(folder);
    if (!ok) {
        std::printf("benchmark setup or scan failed\n");
        return 1;
    }
    report("large-file", large, large_result, 0.4);
    report("small-file", small, small_result, 0.7);
    return 0;
}
