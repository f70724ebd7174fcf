// Base64 with the standard alphabet and "=" padding, no line breaks: the form
// signatures are stored in.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace oh {

std::string base64_encode(std::span<const uint8_t> bytes);
std::string base64_encode(std::string_view bytes);

// The decoded bytes, or nothing when the text is not canonical padded Base64
// (wrong length, a character outside the alphabet, misplaced padding, or stray
// bits in the last character).
std::optional<std::vector<uint8_t>> base64_decode(std::string_view text);

}  // namespace oh
