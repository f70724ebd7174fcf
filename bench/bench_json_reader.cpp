// Reading a manifest of 10,000 file entries (the pretty form the data files use):
// our typed FileEntry::list_from_json against nlohmann::json::parse on the same
// bytes, in the same run. Prints the median of several rounds and the ratio;
// the goal is a ratio of at most 0.5.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/records.h"

namespace {

// The entries are deterministic and written with the program's own pretty writer, so the reader is
// timed on its real format. Hash digit k is "0123456789abcdef"[(i·31 + k·7) % 16]: for entry 0,
// digit 1 is '7'.
std::string make_manifest(size_t count) {
    std::vector<oh::FileEntry> entries;
    entries.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        oh::FileEntry entry;
        std::string relative = "src/module_" + std::to_string(i % 97) + "/file_" + std::to_string(i) + ".cpp";
        entry.path = "/home/user/projects/halvek/" + relative;
        entry.relative_path = relative;
        entry.hash.reserve(64);
        for (size_t k = 0; k < 64; ++k) entry.hash += "0123456789abcdef"[(i * 31 + k * 7) % 16];
        entry.size = 1000 + i * 37;
        // Day 1 + i % 28 always stays within January's 31 days, and (i·100) % 10⁹ stays below one
        // second in nanoseconds.
        entry.modified = oh::DateTime::from_civil(2026, 1, 1 + i % 28, i % 24, i % 60, i % 60,
                                                  static_cast<uint32_t>((i * 100) % 1'000'000'000));
        entry.status = oh::FileStatus::Unknown;
        entries.push_back(std::move(entry));
    }
    return oh::FileEntry::list_to_json_pretty(entries);
}

template <class F>
double time_ms(F&& run) {
    auto start = std::chrono::steady_clock::now();
    run();
    auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(end - start).count();
}

// The vector is taken by value, so sorting leaves the caller's copy alone. With 21 rounds, index
// 10 is the middle one.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main() {
    constexpr size_t kEntries = 10'000;
    constexpr int kRounds = 21;
    const std::string text = make_manifest(kEntries);

    std::vector<double> ours, theirs;
    // Adding both results into `sink` uses them, and the check at the end requires each side to
    // report 10,000 items every round: 2 × 10,000 × 21 = 420,000.
    size_t sink = 0;
    // The two readers alternate within each round, so both are measured under the same conditions.
    for (int round = 0; round < kRounds; ++round) {
        ours.push_back(time_ms([&] {
            auto entries = oh::FileEntry::list_from_json(text);
            if (!entries) {
                std::fprintf(stderr, "read failed: %s\n", entries.error().display().c_str());
                std::exit(1);
            }
            sink += entries->size();
        }));
        theirs.push_back(time_ms([&] {
            auto value = nlohmann::json::parse(text);
            sink += value.size();
        }));
    }
    if (sink != 2 * kEntries * kRounds) return 1;

    double our_ms = median(ours);
    double their_ms = median(theirs);
    std::printf("manifest: %zu entries, %zu bytes, median of %d rounds\n", kEntries, text.size(), kRounds);
    std::printf("FileEntry::list_from_json  %8.3f ms\n", our_ms);
    std::printf("nlohmann::json::parse      %8.3f ms\n", their_ms);
    // For example, 4 ms against 10 ms gives 0.4, which meets the goal.
    std::printf("ratio (ours / nlohmann)    %8.3f   (goal: at most 0.5)\n", our_ms / their_ms);
    return 0;
}
