#include "core/integrity/walk.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "core/crypto/digest.h"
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

bool exceeds_size_limit(const ScanConfig& config, const WalkEntry& entry) {
    if (!config.max_file_size) return false;
    struct stat info {};
    // A failed size test is no reason to skip the file: hashing decides.
    if (read_metadata(entry, info) != 0) return false;
    return static_cast<uint64_t>(info.st_size) > *config.max_file_size;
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
        if (exceeds_size_limit(config, entry)) continue;

        Result<std::string> digest = hash_file(entry.path);
        if (!digest) {
            diagnostics("Hash error for " + path_text + ": " + digest.error().display());
            continue;
        }
        struct stat info {};
        if (read_metadata(entry, info) != 0) return fail(AppError::from_errno(errno));

        FileEntry file;
        file.relative_path =
            entry.is_root()
                ? std::string()
                : utf8::to_valid_lossy(std::string_view(entry.path).substr(entry.relative_offset));
        file.path = std::move(path_text);
        file.hash = std::move(*digest);
        file.size = static_cast<uint64_t>(info.st_size);
        file.modified = modification_time(info);
        file.status = FileStatus::Unknown;
        entries.push_back(std::move(file));
    }
    return entries;
}

}  // namespace oh
