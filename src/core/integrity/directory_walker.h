// A depth-first, pre-order walk over a directory tree: the root first, then the
// entries of each directory in the order the file system lists them, each
// subdirectory's subtree right after the subdirectory itself. Failures to list a
// directory or to read an entry are items of the stream, and the walk goes on;
// running out of descriptors is not such a failure (the directory is there, the
// process cannot hold it): it is the walk's last item, a failure of the whole.
//
// Everything below the root is reached by name from an open directory: each
// directory is opened in its parent with O_DIRECTORY|O_NOFOLLOW (a directory
// swapped for a link after its parent was listed is not entered, it fails to
// open), and every entry carries its open directory, so that it is examined and
// opened by name there. No path is ever handed to the system, so neither depth
// nor path length limits what is seen.
//
// Each listing is read whole when its directory is entered. The deepest
// open_depth directories of the walk's current branch stay open; one above
// them is opened again when the walk returns to it, through ".." from its
// child or else by name from the root, and checked to be the same directory.
// Entries handed to other threads keep their directory open too; past the
// budget's open directories in the process the walker asks its owner to make
// room before it opens another (handle_budget.h).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/integrity/handle_budget.h"
#include "core/integrity/scan_config.h"
#include "core/io/file_descriptor.h"
#include "core/io/file_identity.h"

namespace oh {

// An open directory, closed when the walk and every entry naming it are done
// with it, so that entries handed to other threads can still be opened by name.
class DirectoryHandle {
public:
    explicit DirectoryHandle(FileDescriptor directory);
    DirectoryHandle(const DirectoryHandle&) = delete;
    DirectoryHandle& operator=(const DirectoryHandle&) = delete;
    ~DirectoryHandle();
    int fd() const { return directory_.get(); }

private:
    FileDescriptor directory_;
};

// Directories open in the process through DirectoryHandle.
size_t open_directory_handles();

struct WalkEntry {
    enum class Type { Directory, Symlink, Other };

    std::string path;            // the file-system bytes: the root, then "/" and a name per level
    size_t relative_offset = 0;  // where the part below the root starts in `path` (its size for the root)
    size_t depth = 0;            // 0 for the root
    // The entry's own type; links count as links unless links are followed. A
    // root that is a link keeps the link type although the walk goes through it.
    Type type = Type::Other;
    // The directory that holds the entry; none for the root, which is named by
    // its path.
    std::shared_ptr<const DirectoryHandle> directory = nullptr;
    size_t name_offset = 0;  // where the entry's own name starts in `path`

    bool is_root() const { return depth == 0; }
    int directory_fd() const;  // AT_FDCWD for the root
    const char* name() const { return path.c_str() + name_offset; }
};

struct WalkItem {
    std::optional<WalkEntry> entry;  // absent for an error item
    std::string error;               // the error text of an error item
    // Set instead of `error` when the walk cannot go on (no descriptor left):
    // the last item of the walk.
    std::optional<AppError> failure = std::nullopt;
};

class DirectoryWalker {
public:
    // Answers whether it freed any directory handle (it may wait for one).
    using MakeRoom = std::function<bool()>;

    // `root` is walked as given and `root_directory` is it opened (not open
    // when the root is not a directory); the root itself is always followed if
    // it is a link. The directories in `left_out` are not entered. Of `budget`,
    // the directories and the open depth apply.
    DirectoryWalker(std::string root, FileDescriptor root_directory, bool follow_links,
                    FileIdentitySet left_out, MakeRoom make_room, HandleBudget budget = HandleBudget{});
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
        size_t path_size;  // the directory's path is the first path_size bytes of path_
        size_t depth;
        std::vector<Child> children;
        size_t next_child = 0;
        FileIdentity identity;
        std::shared_ptr<const DirectoryHandle> handle;  // none while closed (far above the walk)
    };
    struct Descent {
        std::string name;  // in the directory on top of the stack
        size_t depth;
    };

    std::optional<WalkItem> start();
    std::optional<WalkItem> enter(const Descent& descent);
    std::optional<WalkItem> list(FileDescriptor directory, size_t depth);
    std::optional<WalkItem> visit(const Frame& parent, const Child& child);
    std::optional<WalkItem> leave_directory();
    FileDescriptor open_by_names(int& error_number) const;
    std::optional<WalkItem> failed_to_open(const std::string& path, int error_number);
    bool is_left_out(const FileIdentity& identity) const;
    void make_room_for_a_handle();

    std::string root_;
    FileDescriptor root_directory_;
    bool follow_links_;
    FileIdentitySet left_out_;
    MakeRoom make_room_;
    HandleBudget budget_;
    bool started_ = false;
    bool failed_ = false;
    size_t relative_offset_;
    // The path of the directory on top of the stack: one buffer for the walk,
    // so a deep tree costs its depth once, not once per level.
    std::string path_;
    std::vector<Frame> stack_;
    std::optional<Descent> pending_descent_;
};

}  // namespace oh
