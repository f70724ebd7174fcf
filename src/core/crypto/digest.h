// SHA-256 digests as 64 lower-case hexadecimal characters, the form of every
// hash in the program: of a byte string, and of a file's content.
#pragma once

#include <sys/stat.h>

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

// The same for a file the caller has already opened (with O_NONBLOCK, so that a
// FIFO did not block the open) and examined with fstat: `info` decides as above
// whether it is hashed at all, and the content is read from the descriptor's
// current offset to its end. The descriptor stays open.
Result<std::string> hash_open_file(int fd, const struct stat& info);

// Lower-case hexadecimal of any bytes, two characters per byte.
std::string to_hex(std::span<const uint8_t> bytes);

}  // namespace oh
