// Debug text forms: a text between double quotes with backslash escapes, and
// "\u{hex}" for grapheme extenders and characters that are not printable.
#pragma once

#include <string>
#include <string_view>

namespace oh {

// The quoted debug form of a UTF-8 text. Invalid UTF-8 is read as U+FFFD.
std::string debug_quoted(std::string_view text);

}  // namespace oh
