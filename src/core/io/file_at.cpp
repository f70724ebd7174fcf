/*
 * Looks at a name inside an open directory, then opens it for reading, refusing anything that is
 * not a regular file both before and after the open. examine_file_at records the directory, name
 * and stat result in an ExaminedFile. With links refused it does so by an fstatat that does not
 * follow links; with links followed it pins the file with an O_PATH descriptor. ExaminedFile::open
 * then reopens that same object and checks it again. open_regular_file_below walks a relative path
 * one directory at a time and ends with those two steps.
 */
#include "core/io/file_at.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "core/io/os_path.h"
#include "core/io/regular_file.h"

namespace oh {
namespace {

// O_NONBLOCK keeps a FIFO or device from blocking the open. O_NOCTTY keeps a terminal from
// becoming the controlling one.
constexpr int kReadFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

}  // namespace

Result<ExaminedFile> examine_file_at(int directory_fd, const char* name, LinkRule links) {
    ExaminedFile examined;
    examined.directory_fd_ = directory_fd;
    // Only the pointer is kept, so the caller's string must outlive the ExaminedFile.
    examined.name_ = name;
    if (links == LinkRule::Refuse) {
        // AT_SYMLINK_NOFOLLOW stats the link itself, so a link is seen here and refused with
        // ELOOP.
        if (::fstatat(directory_fd, name, &examined.info_, AT_SYMLINK_NOFOLLOW) != 0)
            return fail(AppError::from_errno(errno));
        if (S_ISLNK(examined.info_.st_mode)) return fail(AppError::from_errno(ELOOP));
    } else {
        // The O_PATH open follows a link but reads nothing, and fstat on it reports the target's
        // metadata.
        examined.pinned_ = FileDescriptor(::openat(directory_fd, name, O_PATH | O_CLOEXEC));
        if (!examined.pinned_.is_open()) return fail(AppError::from_errno(errno));
        if (::fstat(examined.pinned_.get(), &examined.info_) != 0) return fail(AppError::from_errno(errno));
    }
    if (auto regular = require_regular_file(examined.info_); !regular)
        return fail(std::move(regular.error()));
    return examined;
}

Result<FileDescriptor> ExaminedFile::open(struct stat& opened) const {
    FileDescriptor file;
    if (pinned_.is_open()) {
        // Opening this /proc entry reopens exactly the pinned object, even if the name now points
        // elsewhere.
        const std::string pinned = "/proc/self/fd/" + std::to_string(pinned_.get());
        file = FileDescriptor(::open(pinned.c_str(), kReadFlags));
        // Without /proc the name is opened again; what it names now is checked below.
        if (!file.is_open() && errno == ENOENT)
            file = FileDescriptor(::openat(directory_fd_, name_, kReadFlags));
    } else {
        // With O_NOFOLLOW, a link put at the name after the look fails with ELOOP.
        file = FileDescriptor(::openat(directory_fd_, name_, kReadFlags | O_NOFOLLOW));
    }
    if (!file.is_open()) return fail(AppError::from_errno(errno));
    if (::fstat(file.get(), &opened) != 0) return fail(AppError::from_errno(errno));
    // The name may have been given to something else since the look.
    if (auto regular = require_regular_file(opened); !regular) return fail(std::move(regular.error()));
    return file;
}

Result<FileDescriptor> open_directory_at(int directory_fd, const char* name) {
    FileDescriptor directory(::openat(directory_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!directory.is_open()) return fail(AppError::from_errno(errno));
    return directory;
}

Result<FileDescriptor> open_regular_file_below(const std::string& folder, std::string_view relative,
                                               struct stat& opened) {
    // A NUL would cut the C string short and name a different file.
    if (folder.find('\0') != std::string::npos || relative.find('\0') != std::string_view::npos)
        return fail(AppError::io(std::string(kNulInPathMessage)));
    if (relative.empty()) {
        // The folder is the file itself.
        auto examined = examine_file_at(AT_FDCWD, folder.c_str(), LinkRule::Follow);
        if (!examined) return fail(std::move(examined.error()));
        return examined->open(opened);
    }
    // The folder itself is opened through links. Only the names below it are opened without
    // following them.
    FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!directory.is_open()) return fail(AppError::from_errno(errno));
    std::string name;
    // Each name before a '/' is a directory entered without following links; the text after the
    // last '/' is the file. For example "a/b/c.txt" enters a, then b, and examines c.txt.
    for (size_t start = 0;;) {
        const size_t end = relative.find('/', start);
        name.assign(
            relative.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        auto below = open_directory_at(directory.get(), name.c_str());
        if (!below) return fail(std::move(below.error()));
        // Assigning the new descriptor closes the one above it, so at most two directories are
        // open at once.
        directory = std::move(*below);
        start = end + 1;
    }
    auto examined = examine_file_at(directory.get(), name.c_str(), LinkRule::Follow);
    if (!examined) return fail(std::move(examined.error()));
    return examined->open(opened);
}

}  // namespace oh
