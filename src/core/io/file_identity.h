// A file or folder as the file system knows it: its device and inode. Compared
// this way, a folder cannot be hidden or faked by a link, a second mount of it
// (a bind mount) or another spelling of its path.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <compare>
#include <filesystem>
#include <optional>
#include <vector>

namespace oh {

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;

    static FileIdentity of(const struct stat& info) { return {info.st_dev, info.st_ino}; }
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
    friend auto operator<=>(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of what `path` names after following links; none when it cannot
// be examined.
inline std::optional<FileIdentity> identity_of(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return FileIdentity::of(info);
}

// Identities to look up once per file of a walk: sorted once, each look-up a
// binary search, and safe to read from several threads.
class FileIdentitySet {
public:
    FileIdentitySet() = default;
    explicit FileIdentitySet(std::vector<FileIdentity> identities) : identities_(std::move(identities)) {
        std::sort(identities_.begin(), identities_.end());
        identities_.erase(std::unique(identities_.begin(), identities_.end()), identities_.end());
    }

    bool contains(const FileIdentity& identity) const {
        return std::binary_search(identities_.begin(), identities_.end(), identity);
    }
    bool contains(const struct stat& info) const { return contains(FileIdentity::of(info)); }
    bool empty() const { return identities_.empty(); }

private:
    std::vector<FileIdentity> identities_;
};

}  // namespace oh
