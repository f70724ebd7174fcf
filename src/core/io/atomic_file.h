// Whole-file reads and crash-safe whole-file writes. A write goes to a temporary
// file in the same folder, is flushed to disk and then renamed over the target,
// so a reader (or the next start after a crash) sees either the old content or
// the new, never a truncated file. Failures are Io errors carrying the failing
// call's "<strerror text> (os error N)".
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"

namespace oh {

// What a replaced file's mode becomes. The program's own files keep whatever
// mode the user gave them; a secret is always put back to `mode`.
enum class ExistingMode { Keep, Replace };

// Replaces the file at `path` with `bytes`. On any failure the old file is left
// as it was and the temporary file is removed. A new file gets `mode` (minus
// the umask); an existing one keeps its mode unless told otherwise.
Result<void> write_file_atomic(const std::filesystem::path& path, std::string_view bytes, mode_t mode = 0600,
                               ExistingMode existing = ExistingMode::Keep);

// The temporary file of a target named T is "." T ".tmp-" <pid> "-" <counter>
// "-" <nanoseconds>, each number in decimal without leading zeros. The longest
// such name is T's length plus this.
inline constexpr std::size_t kLongestTemporaryNameOverhead =
    1 + 5 + 10 + 1 + 10 + 1 + 9;  // "." T ".tmp-" pid "-" counter "-" nanoseconds

// The target's name when `name` is exactly one that write_file_atomic gives a
// temporary file, else nothing.
std::optional<std::string_view> temporary_file_target(std::string_view name);

// Removes the temporary files that a crash in the middle of write_file_atomic
// left in `folder` for the targets that `is_own_target` accepts (plain files
// only; a missing folder, or a file in its place, holds none). Any other name,
// however alike, stays. Only for a folder that no other writer uses at the time.
Result<void> remove_stale_temporary_files(const std::filesystem::path& folder,
                                          const std::function<bool(std::string_view target)>& is_own_target);

// Receives the next piece of a streamed file's content.
using ContentSink = std::function<Result<void>(std::string_view piece)>;

// The same, with the content handed to the sink piece by piece by `produce`, so
// that a large file never has to be held whole in memory. A failure of
// `produce` leaves the old file as it was.
Result<void> write_file_atomic_streamed(const std::filesystem::path& path,
                                        const std::function<Result<void>(const ContentSink&)>& produce,
                                        mode_t mode = 0600, ExistingMode existing = ExistingMode::Keep);

// The whole content of the regular file at `path` (see regular_file.h for what
// else is refused).
Result<std::string> read_file(const std::filesystem::path& path);

// The whole content of a text file; content that is not valid UTF-8 fails as Io
// with "stream did not contain valid UTF-8".
Result<std::string> read_text_file(const std::filesystem::path& path);

}  // namespace oh
