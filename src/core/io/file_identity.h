// A file or folder as the file system knows it: its device and inode. Compared
// this way, a folder cannot be hidden or faked by a link, a second mount of it
// (a bind mount) or another spelling of its path.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <optional>

namespace oh {

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;

    static FileIdentity of(const struct stat& info) { return {info.st_dev, info.st_ino}; }
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of what `path` names after following links; none when it cannot
// be examined.
inline std::optional<FileIdentity> identity_of(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return FileIdentity::of(info);
}

}  // namespace oh
