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
#include <string>
#include <vector>

#include "core/integrity/scan.h"
#include "core/records.h"
#include "bench_support.h"

namespace {

namespace fs = std::filesystem;
using bench::Timing;
using bench::Tree;
using bench::time_runs;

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
    bench::ScanTrees trees;
    bool ok = bench::make_scan_trees(folder, trees);
    const Tree& large = trees.large;
    const Tree& small = trees.small;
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
