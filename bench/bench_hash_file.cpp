// Hashing a file: hash_file over a 128 MiB file in the page cache beside
// sha256_hex of the same bytes already in memory, measured in the same run.
// The difference is what the 64 KiB reads cost on top of SHA-256 itself.
// Goal: hash_file <= 1.25 x the in-memory digest.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/crypto/digest.h"
#include "core/crypto/random.h"
#include "core/io/atomic_file.h"
#include "bench_support.h"

namespace {

namespace fs = std::filesystem;
using bench::median_seconds;
constexpr size_t kFileSize = 128u << 20;

}  // namespace

int main() {
    std::string folder = (fs::temp_directory_path() / "oh-bench-hash-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) return 1;
    const fs::path file = fs::path(folder) / "data.bin";

    std::string bytes(kFileSize, '\0');
    const auto seed = oh::random_bytes(4096);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(seed[i % seed.size()] ^ (i >> 12));
    if (!oh::write_file_atomic(file, bytes)) return 1;

    std::string from_file, from_memory;
    (void)oh::hash_file(file);  // bring the file into the page cache
    const double file_seconds = median_seconds(5, [&] { from_file = oh::hash_file(file).value(); });
    const double memory_seconds = median_seconds(5, [&] { from_memory = oh::sha256_hex(bytes); });
    fs::remove_all(folder);
    if (from_file != from_memory) {
        std::printf("digests differ\n");
        return 1;
    }

    const double mib = static_cast<double>(kFileSize) / (1 << 20);
    std::printf("hash_file, 128 MiB file:     %8.1f ms  (%6.0f MiB/s)\n", file_seconds * 1e3,
                mib / file_seconds);
    std::printf("sha256_hex, same bytes:      %8.1f ms  (%6.0f MiB/s)\n", memory_seconds * 1e3,
                mib / memory_seconds);
    std::printf("ratio file/memory:           %8.2f   (goal <= 1.25)\n", file_seconds / memory_seconds);
    return 0;
}
