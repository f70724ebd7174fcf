#include "core/integrity/walk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <thread>

#include "core/crypto/digest.h"
#include "core/integrity/directory_walker.h"
#include "core/integrity/entry_name.h"
#include "core/integrity/exclusion.h"
#include "core/integrity/ordered_pool.h"
#include "core/io/file_descriptor.h"
#include "core/text/utf8.h"

namespace oh {
namespace {

DateTime modification_time(const struct stat& info) {
    return DateTime{static_cast<int64_t>(info.st_mtim.tv_sec), static_cast<uint32_t>(info.st_mtim.tv_nsec)};
}

// The entry's metadata, following links; by name in its open directory where
// there is one, which spares the system a walk along the whole path.
int read_metadata(const WalkEntry& entry, struct stat& info) {
    if (entry.directory_fd() >= 0) return fstatat(entry.directory_fd(), entry.name(), &info, 0);
    return stat(entry.path.c_str(), &info);
}

// Opened for reading the way hash_file opens (following links, never waiting on
// a FIFO), by name in the open directory where there is one.
int open_entry(const WalkEntry& entry) {
    constexpr int kFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
    if (entry.directory_fd() >= 0) return openat(entry.directory_fd(), entry.name(), kFlags);
    return open(entry.path.c_str(), kFlags);
}

bool exceeds_size_limit(const ScanConfig& config, const struct stat& info) {
    return config.max_file_size && static_cast<uint64_t>(info.st_size) > *config.max_file_size;
}

// What one file gives: its digest and its metadata; or that it is left out for
// its size; or the error that keeps it from being hashed.
struct HashedFile {
    enum class Outcome { Hashed, TooLarge, HashError };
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
    // The size and time stored are those the size test saw: a file is opened,
    // examined once, read and closed, four calls in all.
    HashedFile result;
    result.info = before;
    result.hash = std::move(*digest);
    return result;
}

// One item of the walk in its turn: a line for a walk error, or a file to hash.
struct WalkStep {
    std::string walk_error;
    std::optional<WalkEntry> entry;
    std::string path_text;  // the entry's path as text
    HashedFile hashed;
    FileEntry file;  // once hashed
};

// Hashes the step's file and builds its entry; runs on any thread.
void hash_step(const ScanConfig& config, WalkStep& step) {
    const WalkEntry& entry = *step.entry;
    step.hashed = hash_entry(config, entry);
    if (step.hashed.outcome == HashedFile::Outcome::Hashed) {
        const struct stat& info = step.hashed.info;
        FileEntry& file = step.file;
        file.relative_path =
            entry.is_root()
                ? std::string()
                : utf8::to_valid_lossy(std::string_view(entry.path).substr(entry.relative_offset));
        file.path = std::move(step.path_text);
        file.raw_path = reversible_name(entry.path);
        file.hash = std::move(step.hashed.hash);
        file.size = static_cast<uint64_t>(info.st_size);
        file.modified = modification_time(info);
        file.status = FileStatus::Unknown;
    }
    // The directory handle and the path are not needed any more.
    step.entry.reset();
}

unsigned hash_thread_count(const ScanConfig& config) {
    if (config.hash_threads != 0) return config.hash_threads;
    return std::max(1u, std::thread::hardware_concurrency());
}

// Files handed to the hashing threads and not yet taken back in walk order.
constexpr size_t kFilesInFlight = 8192;

}  // namespace

Result<std::vector<FileEntry>> walk_files(const ScanConfig& config, std::string_view root,
                                          const DiagnosticSink& diagnostics, size_t expected_files) {
    std::vector<FileEntry> entries;
    entries.reserve(expected_files);
    Result<void> walked = walk_entries(
        config, root, [&entries](FileEntry&& entry) { entries.push_back(std::move(entry)); }, diagnostics);
    if (!walked) return fail(std::move(walked.error()));
    return entries;
}

Result<void> walk_entries(const ScanConfig& config, std::string_view root_text,
                          const std::function<void(FileEntry&& entry)>& take_entry,
                          const DiagnosticSink& diagnostics) {
    const std::string root(root_text);
    struct stat root_info {};
    // A NUL would silently cut the path short for the system; such a root does not exist.
    if (root.find('\0') != std::string::npos || stat(root.c_str(), &root_info) != 0) {
        return fail(AppError::path_not_found(root));
    }

    // Steps come back in walk order, so the list and the lines are those of a
    // walk that hashes each file in turn.
    const auto take = [&](WalkStep& step) {
        if (!step.walk_error.empty()) {
            diagnostics("Walk error: " + step.walk_error);
            return;
        }
        switch (step.hashed.outcome) {
            case HashedFile::Outcome::Hashed:
                take_entry(std::move(step.file));
                break;
            case HashedFile::Outcome::TooLarge:
                break;
            case HashedFile::Outcome::HashError:
                diagnostics("Hash error for " + step.path_text + ": " + step.hashed.error->display());
                break;
        }
    };
    // One thread hashes on the walking thread itself.
    const unsigned threads = hash_thread_count(config);
    OrderedPool<WalkStep> pool(
        threads > 1 ? threads : 0, kFilesInFlight, [&config](WalkStep& step) { hash_step(config, step); },
        take);

    DirectoryWalker walker(root, config.follow_symlinks);
    while (std::optional<WalkItem> item = walker.next()) {
        WalkStep step;
        if (!item->entry) {
            step.walk_error = std::move(item->error);
            pool.add(std::move(step), false);
            continue;
        }
        std::string path_text = utf8::to_valid_lossy(item->entry->path);
        if (should_exclude(config, path_text)) {
            if (item->entry->type == WalkEntry::Type::Directory) walker.skip_directory();
            continue;
        }
        if (item->entry->type == WalkEntry::Type::Directory) continue;
        step.entry = std::move(item->entry);
        step.path_text = std::move(path_text);
        pool.add(std::move(step), true);
    }
    pool.finish();
    return {};
}

}  // namespace oh
