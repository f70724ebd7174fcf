// What the benchmark programs share: timing of repeated runs, and the two trees
// that the scan benchmarks hash (built in a temporary folder, removed after).
//   large  2,000 files of 1-16 KiB in folders of 200, plus four files of 20 MiB
//   small  20,000 files of 0-512 bytes in folders of 500
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace bench {

namespace fs = std::filesystem;

// Median and best of several runs: the machine may be busy with other work, and
// the best run shows what each side costs when it is not disturbed.
struct Timing {
    double median = 0;
    double best = 0;
};

inline Timing time_runs(int runs, const std::function<void()>& body) {
    using Clock = std::chrono::steady_clock;
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        body();
        times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return Timing{times[times.size() / 2], times.front()};
}

inline double median_seconds(int runs, const std::function<void()>& body) { return time_runs(runs, body).median; }

struct Tree {
    fs::path root;
    size_t files = 0;
    uint64_t bytes = 0;
};

// Files of random content spread over folders of `per_folder` files each.
inline bool fill_tree(Tree& tree, std::mt19937_64& random, size_t count, size_t min_size, size_t max_size,
                      size_t per_folder) {
    std::uniform_int_distribution<size_t> size_of(min_size, max_size);
    std::string content;
    for (size_t i = 0; i < count; ++i) {
        const fs::path folder = tree.root / ("dir" + std::to_string(i / per_folder));
        if (i % per_folder == 0) fs::create_directories(folder);
        content.resize(size_of(random));
        for (char& c : content) c = static_cast<char>(random());
        std::ofstream out(folder / ("file" + std::to_string(i) + ".dat"), std::ios::binary);
        out << content;
        if (!out) return false;
        ++tree.files;
        tree.bytes += content.size();
    }
    return true;
}

struct ScanTrees {
    Tree large;
    Tree small;
};

inline bool make_scan_trees(const fs::path& folder, ScanTrees& trees) {
    std::mt19937_64 random(20261216);
    trees.large = Tree{folder / "large"};
    trees.small = Tree{folder / "small"};
    if (!fill_tree(trees.large, random, 2000, 1024, 16 * 1024, 200) ||
        !fill_tree(trees.small, random, 20000, 0, 512, 500))
        return false;
    // The few big files go in a folder of their own.
    Tree big{trees.large.root / "big"};
    if (!fill_tree(big, random, 4, 20u << 20, 20u << 20, 4)) return false;
    trees.large.files += big.files;
    trees.large.bytes += big.bytes;
    return true;
}

}  // namespace bench
