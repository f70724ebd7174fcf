// Turning a std::filesystem::path into the C string a system call takes. A path
// holding a NUL byte would silently name a shorter path there, so it is refused
// with an Io error instead ("file name contained an unexpected NUL byte").
#pragma once

#include <filesystem>

#include "core/error.h"

namespace oh {

inline constexpr std::string_view kNulInPathMessage = "file name contained an unexpected NUL byte";

// The path's C string, valid while `path` lives, or the Io error above.
Result<const char*> os_path(const std::filesystem::path& path);

}  // namespace oh
