#include "core/io/regular_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "core/io/os_path.h"

namespace oh {

Result<void> require_regular_file(const struct stat& info) {
    if (S_ISDIR(info.st_mode)) return fail(AppError::from_errno(EISDIR));
    if (!S_ISREG(info.st_mode)) return fail(AppError::from_errno(EOPNOTSUPP));
    return {};
}

Result<FileDescriptor> open_regular_file(const std::filesystem::path& path, int flags, mode_t mode) {
    auto name = os_path(path);
    if (!name) return fail(name.error());
    // Looked at first, so that a FIFO is refused the same way whether or not
    // another process has it open (a non-blocking open for writing would fail
    // with ENXIO only while no reader is there).
    if (struct stat existing{}; ::stat(*name, &existing) == 0) {
        if (auto regular = require_regular_file(existing); !regular) return fail(std::move(regular.error()));
    }
    FileDescriptor file(::open(*name, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode));
    if (!file.is_open()) return fail(AppError::from_errno(errno));
    // The name may have been replaced between the look and the open.
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) return fail(AppError::from_errno(errno));
    if (auto regular = require_regular_file(info); !regular) return fail(std::move(regular.error()));
    return file;
}

Result<void> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return fail(AppError::from_errno(errno));
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return {};
}

Result<void> write_regular_file(const std::filesystem::path& path, std::string_view bytes, mode_t mode) {
    Result<FileDescriptor> file = open_regular_file(path, O_WRONLY | O_CREAT | O_TRUNC, mode);
    if (!file) return fail(std::move(file.error()));
    if (auto written = write_all(file->get(), bytes); !written) return written;
    if (file->close() != 0) return fail(AppError::from_errno(errno));
    return {};
}

}  // namespace oh
