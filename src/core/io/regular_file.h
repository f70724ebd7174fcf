// Opening files that must be regular files. A FIFO named like a data file or
// chosen as a report target would otherwise block the open until some other
// process opens its other end, while the caller holds the state lock; a device
// may never end. So every open is non-blocking and anything that is not a
// regular file (after following links) is refused: a directory with EISDIR's
// text, anything else with EOPNOTSUPP's ("Operation not supported (os error
// 95)"), as Io errors.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <string_view>

#include "core/error.h"
#include "core/io/file_descriptor.h"

namespace oh {

// Success for a regular file, else the refusal above.
Result<void> require_regular_file(const struct stat& info);

// open(2) with `flags` (O_NONBLOCK, O_NOCTTY and O_CLOEXEC are added) of a
// regular file only. With O_CREAT a missing file is created with `mode`.
Result<FileDescriptor> open_regular_file(const std::filesystem::path& path, int flags, mode_t mode = 0);

// Writes every byte, retrying short writes and interruptions.
Result<void> write_all(int fd, std::string_view bytes);

// Creates or truncates the regular file at `path` and writes `bytes` whole, in
// place (what an earlier failing write put there stays).
Result<void> write_regular_file(const std::filesystem::path& path, std::string_view bytes,
                                mode_t mode = 0644);

}  // namespace oh
