// A depth-first, pre-order walk over a directory tree: the root first, then the
// entries of each directory in the order the file system lists them, each
// subdirectory's subtree right after the subdirectory itself. Failures to list a
// directory or to read an entry are items of the stream, and the walk goes on.
//
// Each directory's listing is read whole when it is entered, so the walk keeps
// no directory handle open between items and its depth is bounded only by memory.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace oh {

// An open directory, closed when the walk and every entry naming it are done
// with it, so that entries handed to other threads can still be opened by name.
class DirectoryHandle {
public:
    explicit DirectoryHandle(int fd);  // takes over an open descriptor
    DirectoryHandle(const DirectoryHandle&) = delete;
    DirectoryHandle& operator=(const DirectoryHandle&) = delete;
    ~DirectoryHandle();
    int fd() const { return fd_; }

private:
    int fd_;
};

struct WalkEntry {
    enum class Type { Directory, Symlink, Other };

    std::string path;            // the file-system bytes: the root, then "/" and a name per level
    size_t relative_offset = 0;  // where the part below the root starts in `path` (its size for the root)
    size_t depth = 0;            // 0 for the root
    // The entry's own type; links count as links unless links are followed. A
    // root that is a link keeps the link type although the walk goes through it.
    Type type = Type::Other;
    // The directory that holds the entry, so that it can be opened and examined
    // by name alone; none for the root and very deep levels.
    std::shared_ptr<const DirectoryHandle> directory = nullptr;
    size_t name_offset = 0;  // where the entry's own name starts in `path`

    bool is_root() const { return depth == 0; }
    int directory_fd() const { return directory ? directory->fd() : -1; }
    const char* name() const { return path.c_str() + name_offset; }
};

struct WalkItem {
    std::optional<WalkEntry> entry;  // absent for an error item
    std::string error;               // the error text of an error item
};

class DirectoryWalker {
public:
    // `root` is walked as given; the root itself is always followed if it is a link.
    DirectoryWalker(std::string root, bool follow_links);
    DirectoryWalker(const DirectoryWalker&) = delete;
    DirectoryWalker& operator=(const DirectoryWalker&) = delete;
    ~DirectoryWalker();

    // The next item, or none when the walk is over.
    std::optional<WalkItem> next();

    // Keeps the walk out of the directory that the last item was (it has not been
    // opened yet); no effect after any other item.
    void skip_directory() { pending_descent_.reset(); }

private:
    struct Child {
        std::string name;
        unsigned char dirent_type;
    };
    struct Frame {
        std::string path;
        size_t depth;
        std::vector<Child> children;
        size_t next_child = 0;
        dev_t device = 0;
        ino_t inode = 0;
        std::shared_ptr<const DirectoryHandle> handle;  // for the entries' metadata
    };
    struct Descent {
        std::string path;
        size_t depth;
    };

    std::optional<WalkItem> start();
    std::optional<WalkItem> enter(const Descent& descent);
    std::optional<WalkItem> visit(const Frame& parent, const Child& child);
    std::string join(const std::string& directory, const std::string& name) const;
    void leave_directory();

    std::string root_;
    bool follow_links_;
    bool started_ = false;
    size_t relative_offset_;
    std::vector<Frame> stack_;
    std::optional<Descent> pending_descent_;
};

}  // namespace oh
