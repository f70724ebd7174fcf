// SHA-256 digests as 64 lower-case hexadecimal characters, the form of every
// hash in the program: of a byte string, and of a file's content.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/error.h"

namespace oh {

class Sha256;

// Shown when the crypto library fails to compute a digest.
inline constexpr std::string_view kDigestFailed = "SHA-256 computation failed";

// Thrown by sha256_hex when the crypto library fails: no digest is ever made up.
// The commands answer it like any other exception.
class DigestError : public std::runtime_error {
public:
    DigestError() : std::runtime_error(std::string(kDigestFailed)) {}
};

std::string sha256_hex(std::string_view bytes);
std::string sha256_hex(std::span<const uint8_t> bytes);

// The digest of the file's content, read in 64 KiB reads. Only regular files
// (after following links) are hashed: a directory fails with EISDIR's text, a
// FIFO, socket or device with EOPNOTSUPP's ("Operation not supported (os error
// 95)") without ever being opened; open and read failures give their own
// system text. All as Io errors; a failing crypto library gives the Crypto
// error kDigestFailed.
Result<std::string> hash_file(const std::filesystem::path& path);

// The same for the file at `relative` ("/" between names) below `folder`,
// reached as open_regular_file_below reaches it (core/io/file_at.h): through no
// link below the folder but the file's own, and looked at before it is opened,
// whatever the path's length.
Result<std::string> hash_file_below(const std::string& folder, std::string_view relative);

// The same for a file the caller has already opened (with O_NONBLOCK, so that a
// FIFO did not block the open) and examined with fstat: `info` decides as above
// whether it is hashed at all, and the content is read from the descriptor's
// current offset to its end. The descriptor stays open.
Result<std::string> hash_open_file(int fd, const struct stat& info);

// The finished digest's text, or the Crypto error kDigestFailed when any step
// of the computation failed.
Result<std::string> digest_hex(Sha256& digest);

// Lower-case hexadecimal of any bytes, two characters per byte.
std::string to_hex(std::span<const uint8_t> bytes);

}  // namespace oh
