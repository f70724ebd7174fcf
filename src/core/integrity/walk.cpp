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
#include "core/integrity/handle_budget.h"
#include "core/integrity/ordered_pool.h"
#include "core/io/file_at.h"
#include "core/io/file_descriptor.h"
#include "core/io/open_file_limit.h"
#include "core/text/utf8.h"

namespace oh {
namespace {

DateTime modification_time(const struct stat& info) {
    return DateTime{static_cast<int64_t>(info.st_mtim.tv_sec), static_cast<uint32_t>(info.st_mtim.tv_nsec)};
}

bool exceeds_size_limit(const ScanConfig& config, const struct stat& info) {
    return config.max_file_size && static_cast<uint64_t>(info.st_size) > *config.max_file_size;
}

// What one file gives: its digest and its metadata; or that it is left out for
// its size or as one of the config's left-out files; or the error that keeps
// it from being hashed.
struct HashedFile {
    enum class Outcome { Hashed, TooLarge, LeftOut, HashError };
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

// The file is looked at first and opened only when it is a regular file within
// the size limit (a FIFO or a device is never opened, a file over the limit
// never read). Then everything is read from the one descriptor, so the size
// that is tested, the bytes that are hashed and the size and time that are
// stored all belong to the same file. A file left out is told by what the look
// found (a link's target) and again by what was opened, so neither a link nor
// a swap in between gets one hashed.
HashedFile hash_entry(const ScanConfig& config, const FileIdentitySet& left_out, const WalkEntry& entry) {
    using Outcome = HashedFile::Outcome;
    // A link to a file is listed under its own name with the file's content;
    // any other name is refused if a link has taken its place since the listing.
    const bool may_be_link =
        entry.is_root() || entry.type == WalkEntry::Type::Symlink || config.follow_symlinks;
    auto examined = examine_file_at(entry.directory_fd(), entry.name(),
                                    may_be_link ? LinkRule::Follow : LinkRule::Refuse);
    if (!examined) return failed(Outcome::HashError, std::move(examined.error()));
    if (left_out.contains(examined->info())) return HashedFile{Outcome::LeftOut, {}, {}, {}};
    if (exceeds_size_limit(config, examined->info())) return HashedFile{Outcome::TooLarge, {}, {}, {}};
    struct stat info {};
    Result<FileDescriptor> file = examined->open(info);
    if (!file) return failed(Outcome::HashError, std::move(file.error()));
    if (left_out.contains(info)) return HashedFile{Outcome::LeftOut, {}, {}, {}};
    if (exceeds_size_limit(config, info)) return HashedFile{Outcome::TooLarge, {}, {}, {}};
    Result<std::string> digest = hash_open_file(file->get(), info);
    if (!digest) return failed(Outcome::HashError, std::move(digest.error()));
    HashedFile result;
    result.info = info;
    result.hash = std::move(*digest);
    return result;
}

// One item of the walk in its turn: a line for a walk error, or a file to hash.
struct WalkStep {
    std::string walk_error;
    std::optional<WalkEntry> entry;
    std::string path_text;      // the entry's path as text
    std::string relative_text;  // the part below the root as text
    HashedFile hashed;
    FileEntry file;  // once hashed
};

// Hashes the step's file and builds its entry; runs on any thread.
void hash_step(const ScanConfig& config, const FileIdentitySet& left_out, WalkStep& step) {
    const WalkEntry& entry = *step.entry;
    step.hashed = hash_entry(config, left_out, entry);
    if (step.hashed.outcome == HashedFile::Outcome::Hashed) {
        const struct stat& info = step.hashed.info;
        FileEntry& file = step.file;
        file.relative_path = std::move(step.relative_text);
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

unsigned wanted_hash_threads(const ScanConfig& config) {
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
    // A folder that can no longer be opened and listed is as absent as a missing
    // one: walking it empty would make "nothing there" look like a clean result.
    // A folder that is there but cannot be held for want of descriptors is not.
    FileDescriptor root_directory;
    if (S_ISDIR(root_info.st_mode)) {
        root_directory = FileDescriptor(open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!root_directory.is_open()) {
            if (is_out_of_descriptors(errno)) return fail(AppError::from_errno(errno));
            return fail(AppError::path_not_found(root));
        }
    } else if (config.root_must_be_directory) {
        return fail(AppError::path_not_found(root));
    }

    // Steps come back in walk order, so the list and the lines are those of a
    // walk that hashes each file in turn. A file that could not be opened for
    // want of descriptors is not unreadable: the walk stops there and fails.
    std::optional<AppError> shortage;
    const auto take = [&](WalkStep& step) {
        if (shortage) return;
        if (!step.walk_error.empty()) {
            diagnostics("Walk error: " + step.walk_error);
            return;
        }
        switch (step.hashed.outcome) {
            case HashedFile::Outcome::Hashed:
                take_entry(std::move(step.file));
                break;
            case HashedFile::Outcome::TooLarge:
            case HashedFile::Outcome::LeftOut:
                break;
            case HashedFile::Outcome::HashError:
                if (is_out_of_descriptors(*step.hashed.error)) {
                    shortage = std::move(step.hashed.error);
                    break;
                }
                diagnostics("Hash error for " + step.path_text + ": " + step.hashed.error->display());
                break;
        }
    };
    const HandleBudget budget = HandleBudget::current(wanted_hash_threads(config));
    // One thread hashes on the walking thread itself.
    const unsigned threads = budget.hash_threads;
    // Taken as the walk starts: the program writes none of its own files while
    // one of its walks runs.
    const FileIdentitySet left_out(config.left_out ? config.left_out() : std::vector<FileIdentity>{});
    OrderedPool<WalkStep> pool(
        threads > 1 ? threads : 0, kFilesInFlight,
        [&config, &left_out](WalkStep& step) { hash_step(config, left_out, step); }, take);

    // The root's text is its own; the walk adds a separator and the names below
    // it. A root that is valid UTF-8 ends on a whole character, so an entry's
    // path text is the root's followed by the text of the part below it.
    const bool root_is_text = utf8::is_valid(root);
    const std::string root_text_prefix = root.ends_with('/') ? root : root + '/';
    DirectoryWalker walker(
        root, std::move(root_directory), config.follow_symlinks, left_out,
        [&pool] { return pool.take_oldest(); }, budget);
    while (!shortage) {
        std::optional<WalkItem> item = walker.next();
        if (!item) break;
        if (item->failure) return fail(std::move(*item->failure));
        WalkStep step;
        if (!item->entry) {
            step.walk_error = std::move(item->error);
            pool.add(std::move(step), false);
            continue;
        }
        const WalkEntry& entry = *item->entry;
        std::string relative_text =
            utf8::to_valid_lossy(std::string_view(entry.path).substr(entry.relative_offset));
        // Patterns test the part below the folder: where the folder itself lies
        // (below a ".git" or a "node_modules") never leaves its files out.
        if (should_exclude(config, relative_text)) {
            if (entry.type == WalkEntry::Type::Directory) walker.skip_directory();
            continue;
        }
        if (entry.type == WalkEntry::Type::Directory) continue;
        if (entry.is_root())
            step.path_text = utf8::to_valid_lossy(entry.path);
        else if (root_is_text)
            step.path_text = root_text_prefix + relative_text;
        else
            step.path_text = utf8::to_valid_lossy(entry.path);
        step.relative_text = std::move(relative_text);
        step.entry = std::move(item->entry);
        pool.add(std::move(step), true);
    }
    if (!shortage) pool.finish();
    if (shortage) return fail(std::move(*shortage));
    return {};
}

}  // namespace oh
