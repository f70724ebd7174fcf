// UTF-8 decoding and encoding. Ill-formed input decodes as U+FFFD, one per
// maximal ill-formed subsequence (the Unicode and WHATWG rule), so every text
// can be shown and stored as valid UTF-8.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace oh::utf8 {

inline constexpr char32_t kReplacement = 0xFFFD;

// Decodes the code point starting at `position` and moves `position` past it.
// Requires position < text.size().
char32_t decode_next(std::string_view text, size_t& position);

// The UTF-8 bytes of a valid code point, for a buffer that is not a std::string.
struct Encoded {
    std::array<char, 4> bytes{};
    size_t size = 0;
    std::string_view view() const { return std::string_view(bytes.data(), size); }
};
Encoded encode(char32_t code_point);

void append(std::string& out, char32_t code_point);

// The length of the well-formed sequence starting at `position` (1 to 4), or 0
// when the bytes there are ill-formed. A genuine U+FFFD counts as well-formed.
// Requires position < text.size().
size_t well_formed_length(std::string_view text, size_t position);

bool is_valid(std::string_view text);

// The text with every ill-formed subsequence replaced by U+FFFD.
std::string to_valid_lossy(std::string_view text);

}  // namespace oh::utf8
