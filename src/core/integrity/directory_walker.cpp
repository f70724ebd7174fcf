#include "core/integrity/directory_walker.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "core/error.h"
#include "core/text/utf8.h"

namespace oh {
namespace {

// Directories up to this depth stay open while their entries are visited; the
// bound keeps a very deep tree from using up the process's file handles.
constexpr size_t kMaxOpenDepth = 64;
// Entries waiting to be hashed keep their directory open too; past this many
// open directories in the process, a directory's entries are opened by path.
constexpr int kMaxOpenHandles = 256;
std::atomic<int> open_handles{0};

std::string io_error_for(const std::string& path, int error_number) {
    return "IO error for operation on " + utf8::to_valid_lossy(path) + ": " +
           AppError::os_error_text(error_number);
}

WalkEntry::Type type_of_mode(mode_t mode) {
    if (S_ISDIR(mode)) return WalkEntry::Type::Directory;
    if (S_ISLNK(mode)) return WalkEntry::Type::Symlink;
    return WalkEntry::Type::Other;
}

}  // namespace

DirectoryHandle::DirectoryHandle(int fd) : fd_(fd) {
    open_handles.fetch_add(1, std::memory_order_relaxed);
}

DirectoryHandle::~DirectoryHandle() {
    close(fd_);
    open_handles.fetch_sub(1, std::memory_order_relaxed);
}

DirectoryWalker::DirectoryWalker(std::string root, bool follow_links)
    : root_(std::move(root)), follow_links_(follow_links) {
    // No separator is added after a root that already ends in one.
    relative_offset_ = root_.ends_with('/') ? root_.size() : root_.size() + 1;
}

DirectoryWalker::~DirectoryWalker() {
    while (!stack_.empty()) leave_directory();
}

void DirectoryWalker::leave_directory() {
    stack_.pop_back();
}

std::string DirectoryWalker::join(const std::string& directory, const std::string& name) const {
    std::string path = directory;
    if (!path.ends_with('/')) path += '/';
    path += name;
    return path;
}

std::optional<WalkItem> DirectoryWalker::next() {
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
            leave_directory();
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
    bool descend = entry.type == WalkEntry::Type::Directory;
    if (entry.type == WalkEntry::Type::Symlink) {
        struct stat target {};
        if (stat(root_.c_str(), &target) != 0) return WalkItem{std::move(entry), {}};
        descend = S_ISDIR(target.st_mode);
        if (follow_links_) entry.type = type_of_mode(target.st_mode);
    }
    if (descend) pending_descent_ = Descent{root_, 0};
    return WalkItem{std::move(entry), {}};
}

// Reads the whole listing of a directory and puts it on the stack; a failure is
// the directory's one error item.
std::optional<WalkItem> DirectoryWalker::enter(const Descent& descent) {
    DIR* directory = opendir(descent.path.c_str());
    if (directory == nullptr) return WalkItem{std::nullopt, io_error_for(descent.path, errno)};
    Frame frame{descent.path, descent.depth, {}, 0, 0, 0, nullptr};
    struct stat info {};
    if (fstat(dirfd(directory), &info) == 0) {
        frame.device = info.st_dev;
        frame.inode = info.st_ino;
    }
    std::optional<WalkItem> failure;
    for (;;) {
        errno = 0;
        const dirent* record = readdir(directory);
        if (record == nullptr) {
            if (errno != 0) failure = WalkItem{std::nullopt, io_error_for(descent.path, errno)};
            break;
        }
        std::string name(record->d_name);
        if (name == "." || name == "..") continue;
        frame.children.push_back(Child{std::move(name), record->d_type});
    }
    if (descent.depth < kMaxOpenDepth && open_handles.load(std::memory_order_relaxed) < kMaxOpenHandles) {
        if (const int fd = fcntl(dirfd(directory), F_DUPFD_CLOEXEC, 0); fd >= 0)
            frame.handle = std::make_shared<const DirectoryHandle>(fd);
    }
    closedir(directory);
    // What was listed before a read failure is still walked, after the error item.
    stack_.push_back(std::move(frame));
    return failure;
}

std::optional<WalkItem> DirectoryWalker::visit(const Frame& parent, const Child& child) {
    std::string path = join(parent.path, child.name);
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
            if (lstat(path.c_str(), &info) != 0) return WalkItem{std::nullopt, io_error_for(path, errno)};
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
        if (stat(path.c_str(), &target) != 0) return WalkItem{std::nullopt, io_error_for(path, errno)};
        type = type_of_mode(target.st_mode);
        if (type == WalkEntry::Type::Directory) {
            for (const Frame& ancestor : stack_) {
                if (ancestor.device == target.st_dev && ancestor.inode == target.st_ino) {
                    return WalkItem{std::nullopt, "File system loop found: " + utf8::to_valid_lossy(path) +
                                                      " points to an ancestor " +
                                                      utf8::to_valid_lossy(ancestor.path)};
                }
            }
        }
    }
    if (type == WalkEntry::Type::Directory) pending_descent_ = Descent{path, depth};
    WalkEntry entry{std::move(path), relative_offset_, depth, type};
    entry.directory = parent.handle;
    entry.name_offset = entry.path.size() - child.name.size();
    return WalkItem{std::move(entry), {}};
}

}  // namespace oh
