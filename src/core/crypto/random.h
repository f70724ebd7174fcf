// The operating system's cryptographic random source, and version-4 UUIDs made
// from it. A failing source is fatal: nothing random can be trusted after it,
// so these throw RandomSourceError instead of returning an error.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace oh {

class RandomSourceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

void fill_random(std::span<uint8_t> out);
std::vector<uint8_t> random_bytes(size_t count);

// 36 lower-case characters, 8-4-4-4-12, version nibble 4, variant 10xx.
std::string uuid_v4();

}  // namespace oh
