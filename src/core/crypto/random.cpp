/*
 * Fills buffers from the kernel's getrandom, falls back to OpenSSL's RAND_bytes for whatever is
 * still missing, and throws RandomSourceError when neither delivers; random_bytes and uuid_v4 both
 * draw through fill_random.
 */
#include "core/crypto/random.h"

#include <openssl/rand.h>
#include <sys/random.h>

#include <array>
#include <cerrno>
#include <climits>

#include "core/crypto/digest.h"

namespace oh {

void fill_random(std::span<uint8_t> out) {
    size_t filled = 0;
    while (filled < out.size()) {
        // A short count is added to filled and the rest is asked for again; an empty span never
        // enters the loop.
        const ssize_t count = ::getrandom(out.data() + filled, out.size() - filled, 0);
        if (count < 0) {
            if (errno == EINTR) continue;
            break;
        }
        filled += static_cast<size_t>(count);
    }
    // Any error other than EINTR leaves filled short, and only the unfilled tail is passed to the
    // fallback.
    if (filled == out.size()) return;
    // A kernel without getrandom: OpenSSL's generator, seeded from the OS.
    if (out.size() - filled <= INT_MAX &&
        RAND_bytes(out.data() + filled, static_cast<int>(out.size() - filled)) == 1) {
        return;
    }
    throw RandomSourceError("the operating system's random source failed");
}

std::vector<uint8_t> random_bytes(size_t count) {
    std::vector<uint8_t> bytes(count);
    fill_random(bytes);
    return bytes;
}

std::string uuid_v4() {
    std::array<uint8_t, 16> bytes{};
    fill_random(bytes);
    // Example: 0xA7 becomes 0x47 (version 4), and 0xFF at index 8 becomes 0xBF (variant 10xx).
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);
    const std::string hex = to_hex(bytes);
    return hex.substr(0, 8) + '-' + hex.substr(8, 4) + '-' + hex.substr(12, 4) + '-' + hex.substr(16, 4) +
           '-' + hex.substr(20);
}

}  // namespace oh
