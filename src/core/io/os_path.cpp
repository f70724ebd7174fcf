/*
 * Refuses a path holding a NUL; otherwise returns the path's own C string.
 */
#include "core/io/os_path.h"

namespace oh {

Result<const char*> os_path(const std::filesystem::path& path) {
    if (path.native().find('\0') != std::string::npos)
        return fail(AppError::io(std::string(kNulInPathMessage)));
    return path.c_str();
}

}  // namespace oh
