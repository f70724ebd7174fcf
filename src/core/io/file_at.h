// Opening files by name in an open directory, and only regular files.
//
// A file is looked at before it is opened, and only a regular file is ever
// opened: opening a FIFO releases a writer blocked on it (which then dies of
// SIGPIPE when the reader is gone), and opening a device can start a watchdog
// or rewind a tape. Anything else is refused as require_regular_file refuses it,
// without being opened.
//
// A name that must not be a link is opened with O_NOFOLLOW, so a link put in
// its place after the look fails with ELOOP's text; such a name is opened by
// name again, so a FIFO or device renamed into its place in the instant
// between the look and the open is opened (and refused right after). Pinning
// every file as below would close that gap, at a cost of a sixth of a rescan
// of many small files (an O_PATH open, a close and a /proc lookup per file);
// a walk's plain files take the cheaper way. A name that may be a link
// (a link listed in a walk, a root chosen by the user) is pinned with O_PATH,
// which opens neither a FIFO nor a device, and the pinned file is opened again
// through /proc/self/fd: the link cannot be pointed elsewhere in between. Where
// /proc is not mounted it is opened by name and refused afterwards if it is not
// regular.
//
// Directories below a folder are opened one by one, each by name in the one
// above with O_NOFOLLOW|O_DIRECTORY: a link on the way is never followed, and
// no path is ever handed to the system whole, so its length does not matter.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

#include "core/error.h"
#include "core/io/file_descriptor.h"

namespace oh {

enum class LinkRule { Refuse, Follow };

// A regular file found at a name, not opened yet.
class ExaminedFile {
public:
    // What the look found: a regular file's metadata (a link's target's).
    const struct stat& info() const { return info_; }

    // Opens for reading (non-blocking, never as a controlling terminal) the
    // file that was examined; `opened` gets the opened file's own metadata.
    Result<FileDescriptor> open(struct stat& opened) const;

private:
    friend Result<ExaminedFile> examine_file_at(int directory_fd, const char* name, LinkRule links);
    int directory_fd_ = -1;
    const char* name_ = nullptr;
    FileDescriptor pinned_;  // O_PATH, for a name that may be a link
    struct stat info_ {};
};

// Looks at `name` in the open directory `directory_fd` (AT_FDCWD: `name` is a
// path). Success only for a regular file, or a link to one with
// LinkRule::Follow; the Io errors of require_regular_file otherwise, ELOOP's
// text for a link with LinkRule::Refuse. `name` must outlive the result.
Result<ExaminedFile> examine_file_at(int directory_fd, const char* name, LinkRule links);

// Opens the directory `name` in `directory_fd` without following a link.
Result<FileDescriptor> open_directory_at(int directory_fd, const char* name);

// Opens the regular file at `relative` ("/" between names) below `folder`. The
// folder itself is opened as given, through links (as a walk enters its root);
// each directory below it with open_directory_at; the last name with
// LinkRule::Follow (a walk lists a link to a file under the link's name).
// `opened` gets the file's metadata.
Result<FileDescriptor> open_regular_file_below(const std::string& folder, std::string_view relative,
                                               struct stat& opened);

}  // namespace oh
