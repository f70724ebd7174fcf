#include "core/integrity/directory_walker.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include "core/error.h"
#include "core/io/open_file_limit.h"
#include "core/text/utf8.h"

namespace oh {
namespace {

std::atomic<size_t> open_handles{0};

std::string io_error_for(const std::string& path, int error_number) {
    return "IO error for operation on " + utf8::to_valid_lossy(path) + ": " +
           AppError::os_error_text(error_number);
}

WalkEntry::Type type_of_mode(mode_t mode) {
    if (S_ISDIR(mode)) return WalkEntry::Type::Directory;
    if (S_ISLNK(mode)) return WalkEntry::Type::Symlink;
    return WalkEntry::Type::Other;
}

// No separator is added after a root that already ends in one; names never hold one.
void append_name(std::string& path, std::string_view name) {
    if (!path.ends_with('/')) path += '/';
    path += name;
}

std::string joined(const std::string& directory, std::string_view name) {
    std::string path = directory;
    append_name(path, name);
    return path;
}

}  // namespace

DirectoryHandle::DirectoryHandle(FileDescriptor directory) : directory_(std::move(directory)) {
    open_handles.fetch_add(1, std::memory_order_relaxed);
}

DirectoryHandle::~DirectoryHandle() {
    open_handles.fetch_sub(1, std::memory_order_relaxed);
}

size_t open_directory_handles() {
    return open_handles.load(std::memory_order_relaxed);
}

int WalkEntry::directory_fd() const {
    return directory ? directory->fd() : AT_FDCWD;
}

DirectoryWalker::DirectoryWalker(std::string root, FileDescriptor root_directory, bool follow_links,
                                 FileIdentitySet left_out, MakeRoom make_room, HandleBudget budget)
    : root_(std::move(root)),
      root_directory_(std::move(root_directory)),
      follow_links_(follow_links),
      left_out_(std::move(left_out)),
      make_room_(std::move(make_room)),
      budget_(budget) {
    relative_offset_ = root_.ends_with('/') ? root_.size() : root_.size() + 1;
}

DirectoryWalker::~DirectoryWalker() = default;

std::optional<WalkItem> DirectoryWalker::next() {
    if (failed_) return std::nullopt;
    if (!started_) {
        started_ = true;
        return start();
    }
    if (pending_descent_) {
        Descent descent = std::move(*pending_descent_);
        pending_descent_.reset();
        if (auto item = enter(descent)) return item;
    }
    while (!stack_.empty()) {
        Frame& frame = stack_.back();
        if (frame.next_child == frame.children.size()) {
            if (auto item = leave_directory()) return item;
            continue;
        }
        const Child& child = frame.children[frame.next_child++];
        if (auto item = visit(frame, child)) return item;
    }
    return std::nullopt;
}

std::optional<WalkItem> DirectoryWalker::start() {
    struct stat link_info {};
    if (lstat(root_.c_str(), &link_info) != 0) return WalkItem{std::nullopt, io_error_for(root_, errno)};
    WalkEntry entry{root_, root_.size(), 0, type_of_mode(link_info.st_mode)};
    if (entry.type == WalkEntry::Type::Symlink && follow_links_)
        entry.type = root_directory_.is_open() ? WalkEntry::Type::Directory : WalkEntry::Type::Other;
    if (root_directory_.is_open()) pending_descent_ = Descent{std::string(), 0};
    return WalkItem{std::move(entry), {}};
}

void DirectoryWalker::make_room_for_a_handle() {
    while (open_directory_handles() >= budget_.directories && make_room_ && make_room_()) {
    }
}

bool DirectoryWalker::is_left_out(const FileIdentity& identity) const {
    return left_out_.contains(identity);
}

std::optional<WalkItem> DirectoryWalker::enter(const Descent& descent) {
    if (descent.depth == 0) {
        path_ = root_;
        return list(std::move(root_directory_), 0);
    }
    const Frame& parent = stack_.back();
    make_room_for_a_handle();
    // Opened in its parent, never through a link put in its place since the
    // parent was listed (unless links are followed).
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow_links_ ? 0 : O_NOFOLLOW);
    FileDescriptor directory(openat(parent.handle->fd(), descent.name.c_str(), flags));
    if (!directory.is_open()) return failed_to_open(joined(path_, descent.name), errno);
    const size_t parent_size = path_.size();
    const size_t frames = stack_.size();
    append_name(path_, descent.name);
    auto item = list(std::move(directory), descent.depth);
    if (stack_.size() == frames) path_.resize(parent_size);  // not listed: still in the parent
    return item;
}

// Reads the whole listing of an open directory and puts it on the stack; a
// failure is the directory's one error item. A directory left out is not listed.
std::optional<WalkItem> DirectoryWalker::list(FileDescriptor directory, size_t depth) {
    struct stat info {};
    if (fstat(directory.get(), &info) != 0) return WalkItem{std::nullopt, io_error_for(path_, errno)};
    const FileIdentity identity = FileIdentity::of(info);
    if (is_left_out(identity)) return std::nullopt;
    Frame frame{path_.size(), depth, {}, 0, identity, nullptr};
    std::optional<WalkItem> failure;
    alignas(struct dirent64) char buffer[32768];
    for (;;) {
        const ssize_t count = getdents64(directory.get(), buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR) continue;
            failure = WalkItem{std::nullopt, io_error_for(path_, errno)};
            break;
        }
        if (count == 0) break;
        for (ssize_t offset = 0; offset < count;) {
            const auto* record = reinterpret_cast<const struct dirent64*>(buffer + offset);
            offset += record->d_reclen;
            const std::string_view name(record->d_name);
            if (name == "." || name == "..") continue;
            frame.children.push_back(Child{std::string(name), record->d_type});
        }
    }
    frame.handle = std::make_shared<const DirectoryHandle>(std::move(directory));
    // What was listed before a read failure is still walked, after the error item.
    stack_.push_back(std::move(frame));
    // Directories far above the walk are closed, to be opened again on the way
    // back. With links followed, ".." may not lead back, so none is closed.
    if (!follow_links_ && stack_.size() > budget_.open_depth)
        stack_[stack_.size() - 1 - budget_.open_depth].handle.reset();
    return failure;
}

std::optional<WalkItem> DirectoryWalker::visit(const Frame& parent, const Child& child) {
    std::string path = joined(path_, child.name);
    const int directory_fd = parent.handle->fd();
    WalkEntry::Type type;
    switch (child.dirent_type) {
        case DT_DIR:
            type = WalkEntry::Type::Directory;
            break;
        case DT_LNK:
            type = WalkEntry::Type::Symlink;
            break;
        case DT_UNKNOWN: {
            struct stat info {};
            if (fstatat(directory_fd, child.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
                return WalkItem{std::nullopt, io_error_for(path, errno)};
            type = type_of_mode(info.st_mode);
            break;
        }
        default:
            type = WalkEntry::Type::Other;
            break;
    }
    const size_t depth = parent.depth + 1;
    if (type == WalkEntry::Type::Symlink && follow_links_) {
        struct stat target {};
        if (fstatat(directory_fd, child.name.c_str(), &target, 0) != 0)
            return WalkItem{std::nullopt, io_error_for(path, errno)};
        type = type_of_mode(target.st_mode);
        if (type == WalkEntry::Type::Directory) {
            for (const Frame& ancestor : stack_) {
                if (ancestor.identity == FileIdentity::of(target)) {
                    return WalkItem{std::nullopt,
                                    "File system loop found: " + utf8::to_valid_lossy(path) +
                                        " points to an ancestor " +
                                        utf8::to_valid_lossy(path_.substr(0, ancestor.path_size))};
                }
            }
        }
    }
    if (type == WalkEntry::Type::Directory) pending_descent_ = Descent{child.name, depth};
    WalkEntry entry{std::move(path), relative_offset_, depth, type};
    entry.directory = parent.handle;
    entry.name_offset = entry.path.size() - child.name.size();
    return WalkItem{std::move(entry), {}};
}

// A directory that cannot be opened is an error item of its own, unless the
// process has no descriptor left: then the rest of the tree would be missing
// for no fault of its own, and the walk ends with the failure instead.
std::optional<WalkItem> DirectoryWalker::failed_to_open(const std::string& path, int error_number) {
    if (is_out_of_descriptors(error_number)) {
        failed_ = true;
        return WalkItem{std::nullopt, {}, AppError::from_errno(error_number)};
    }
    return WalkItem{std::nullopt, io_error_for(path, error_number)};
}

// Back in the parent, which is opened again if it was closed: through ".." of
// the directory just left, else (that one was moved elsewhere meanwhile) by
// name from the root down, each directory on the way checked to be the one
// the walk listed. A parent that cannot be reached either way (moved itself)
// is an error item, and the rest of its listing is not walked.
std::optional<WalkItem> DirectoryWalker::leave_directory() {
    const std::shared_ptr<const DirectoryHandle> child = std::move(stack_.back().handle);
    stack_.pop_back();
    if (stack_.empty()) return std::nullopt;
    Frame& parent = stack_.back();
    path_.resize(parent.path_size);
    if (parent.handle) return std::nullopt;
    // On the way up each reopened parent may stay held by its files in flight,
    // so room is made here as on the way down.
    make_room_for_a_handle();
    if (child) {
        FileDescriptor directory(openat(child->fd(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!directory.is_open() && is_out_of_descriptors(errno)) return failed_to_open(path_, errno);
        struct stat info {};
        if (directory.is_open() && fstat(directory.get(), &info) == 0 &&
            FileIdentity::of(info) == parent.identity) {
            parent.handle = std::make_shared<const DirectoryHandle>(std::move(directory));
            return std::nullopt;
        }
    }
    int error_number = 0;
    if (FileDescriptor directory = open_by_names(error_number); directory.is_open()) {
        parent.handle = std::make_shared<const DirectoryHandle>(std::move(directory));
        return std::nullopt;
    }
    parent.next_child = parent.children.size();
    if (error_number != 0) return failed_to_open(path_, error_number);
    return WalkItem{std::nullopt, "IO error for operation on " + utf8::to_valid_lossy(path_) +
                                      ": the directory was moved while it was walked"};
}

// The directory on top of the stack, opened from the root through the names in
// its path; or nothing, with the system's error in `error_number`, or 0 when a
// directory on the way is not the one the walk listed.
FileDescriptor DirectoryWalker::open_by_names(int& error_number) const {
    FileDescriptor directory(open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (size_t level = 0;; ++level) {
        struct stat info {};
        if (!directory.is_open() || fstat(directory.get(), &info) != 0) {
            error_number = errno;
            return FileDescriptor();
        }
        if (FileIdentity::of(info) != stack_[level].identity) {
            error_number = 0;
            return FileDescriptor();
        }
        if (level + 1 == stack_.size()) return directory;
        size_t start = stack_[level].path_size;
        if (path_[start] == '/') ++start;
        const std::string name = path_.substr(start, stack_[level + 1].path_size - start);
        directory = FileDescriptor(
            openat(directory.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
    }
}

}  // namespace oh
