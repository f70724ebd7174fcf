// SHA-256 digests as 64 lower-case hexadecimal characters, the form of every
// hash in the program: of a byte string, and of a file's content.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "core/error.h"

namespace oh {

std::string sha256_hex(std::string_view bytes);
std::string sha256_hex(std::span<const uint8_t> bytes);

// The digest of the file's content, read in 64 KiB reads. Only regular files
// (after following links) are hashed: a directory fails with EISDIR's text, a
// FIFO, socket or device with EOPNOTSUPP's ("Operation not supported (os error
// 95)") without ever blocking on it; open and read failures give their own
// system text. All as Io errors.
Result<std::string> hash_file(const std::filesystem::path& path);

// Lower-case hexadecimal of any bytes, two characters per byte.
std::string to_hex(std::span<const uint8_t> bytes);

}  // namespace oh
