#include "core/integrity/walk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "core/crypto/digest.h"
#include "core/io/file_descriptor.h"
#include "core/integrity/directory_walker.h"
#include "core/integrity/exclusion.h"
#include "core/text/utf8.h"

namespace oh {
namespace {

DateTime modification_time(const struct stat& info) {
    return DateTime{static_cast<int64_t>(info.st_mtim.tv_sec), static_cast<uint32_t>(info.st_mtim.tv_nsec)};
}

// The entry's metadata, following links; by name in its open directory where
// there is one, which spares the system a walk along the whole path.
int read_metadata(const WalkEntry& entry, struct stat& info) {
    if (entry.directory_fd >= 0) return fstatat(entry.directory_fd, entry.name(), &info, 0);
    return stat(entry.path.c_str(), &info);
}

// Opened for reading the way hash_file opens (following links, never waiting on
// a FIFO), by name in the open directory where there is one.
int open_entry(const WalkEntry& entry) {
    constexpr int kFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
    if (entry.directory_fd >= 0) return openat(entry.directory_fd, entry.name(), kFlags);
    return open(entry.path.c_str(), kFlags);
}

bool exceeds_size_limit(const ScanConfig& config, const struct stat& info) {
    return config.max_file_size && static_cast<uint64_t>(info.st_size) > *config.max_file_size;
}

// What one file gives: its digest and the metadata read after hashing; or that
// it is left out for its size; or the error that keeps it from being hashed, or
// (the walk's own failure) from having its metadata read afterwards.
struct HashedFile {
    enum class Outcome { Hashed, TooLarge, HashError, MetadataError };
    Outcome outcome = Outcome::Hashed;
    struct stat info {};
    std::string hash;
    std::optional<AppError> error;
};

HashedFile failed(HashedFile::Outcome outcome, AppError error) {
    HashedFile result;
    result.outcome = outcome;
    result.error = std::move(error);
    return result;
}

// The file is opened once and everything is read from that one descriptor, so
// the size that is tested, the bytes that are hashed and the size and time that
// are stored all belong to the same file.
HashedFile hash_entry(const ScanConfig& config, const WalkEntry& entry) {
    using Outcome = HashedFile::Outcome;
    const int fd = open_entry(entry);
    if (fd < 0) {
        AppError error = AppError::from_errno(errno);
        // A file that cannot be opened is still left out quietly when it is over
        // the limit, as it would be had its size been looked at first.
        struct stat info {};
        if (config.max_file_size && read_metadata(entry, info) == 0 && exceeds_size_limit(config, info))
            return HashedFile{Outcome::TooLarge, {}, {}, {}};
        return failed(Outcome::HashError, std::move(error));
    }
    FileDescriptor file(fd);
    struct stat before {};
    if (fstat(file.get(), &before) != 0) return failed(Outcome::HashError, AppError::from_errno(errno));
    if (exceeds_size_limit(config, before)) return HashedFile{Outcome::TooLarge, {}, {}, {}};
    Result<std::string> digest = hash_open_file(file.get(), before);
    if (!digest) return failed(Outcome::HashError, std::move(digest.error()));
    HashedFile result;
    if (fstat(file.get(), &result.info) != 0) return failed(Outcome::MetadataError, AppError::from_errno(errno));
    result.hash = std::move(*digest);
    return result;
}

}  // namespace

Result<std::vector<FileEntry>> walk_files(const ScanConfig& config, std::string_view root_text,
                                          const DiagnosticSink& diagnostics) {
    const std::string root(root_text);
    struct stat root_info {};
    // A NUL would silently cut the path short for the system; such a root does not exist.
    if (root.find('\0') != std::string::npos || stat(root.c_str(), &root_info) != 0) {
        return fail(AppError::path_not_found(root));
    }

    std::vector<FileEntry> entries;
    DirectoryWalker walker(root, config.follow_symlinks);
    while (std::optional<WalkItem> item = walker.next()) {
        if (!item->entry) {
            diagnostics("Walk error: " + item->error);
            continue;
        }
        const WalkEntry& entry = *item->entry;
        std::string path_text = utf8::to_valid_lossy(entry.path);
        if (should_exclude(config, path_text)) {
            if (entry.type == WalkEntry::Type::Directory) walker.skip_directory();
            continue;
        }
        if (entry.type == WalkEntry::Type::Directory) continue;

        HashedFile hashed = hash_entry(config, entry);
        switch (hashed.outcome) {
            case HashedFile::Outcome::Hashed:
                break;
            case HashedFile::Outcome::TooLarge:
                continue;
            case HashedFile::Outcome::HashError:
                diagnostics("Hash error for " + path_text + ": " + hashed.error->display());
                continue;
            case HashedFile::Outcome::MetadataError:
                return fail(std::move(*hashed.error));
        }
        const struct stat& info = hashed.info;

        FileEntry file;
        file.relative_path =
            entry.is_root()
                ? std::string()
                : utf8::to_valid_lossy(std::string_view(entry.path).substr(entry.relative_offset));
        file.path = std::move(path_text);
        file.hash = std::move(hashed.hash);
        file.size = static_cast<uint64_t>(info.st_size);
        file.modified = modification_time(info);
        file.status = FileStatus::Unknown;
        entries.push_back(std::move(file));
    }
    return entries;
}

}  // namespace oh
