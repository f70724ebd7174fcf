#include "commands/own_folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "core/io/file_descriptor.h"
#include "core/protect/data_protection.h"
#include "core/protect/key_file_protection.h"

namespace oh {

namespace {

// The folder's own identity and that of every entry in it (links are not
// followed: a link is not what it names), or nothing when it cannot be opened.
std::optional<FileIdentity> add_folder_and_entries(const std::filesystem::path& folder, const OwnFolder* owner,
                                                   std::vector<OwnIdentity>& identities) {
    FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat info {};
    if (!directory.is_open() || ::fstat(directory.get(), &info) != 0) return std::nullopt;
    identities.push_back({FileIdentity::of(info), owner});
    DIR* listing = ::fdopendir(::dup(directory.get()));
    if (!listing) return FileIdentity::of(info);
    while (const struct dirent* entry = ::readdir(listing)) {
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..") continue;
        struct stat entry_info {};
        if (::fstatat(directory.get(), entry->d_name, &entry_info, AT_SYMLINK_NOFOLLOW) == 0 &&
            !S_ISLNK(entry_info.st_mode))
            identities.push_back({FileIdentity::of(entry_info), owner});
    }
    ::closedir(listing);
    return FileIdentity::of(info);
}

// A named file that the listing may have missed (read while the file was
// being replaced).
void add_named(const std::filesystem::path& file, const OwnFolder* owner, std::vector<OwnIdentity>& identities) {
    struct stat info {};
    if (::lstat(file.c_str(), &info) == 0 && !S_ISLNK(info.st_mode))
        identities.push_back({FileIdentity::of(info), owner});
}

}  // namespace

std::vector<OwnFolder> own_folders(const AppState& state) {
    std::vector<OwnFolder> own{{state.data_dir, "data folder"}};
    if (auto key_folder = protection_key_folder()) own.push_back({*key_folder, "data-protection key folder"});
    return own;
}

std::vector<OwnIdentity> own_identities(std::span<const OwnFolder> folders) {
    std::vector<OwnIdentity> identities;
    for (size_t index = 0; index < folders.size(); ++index) {
        const OwnFolder* folder = &folders[index];
        if (!add_folder_and_entries(folder->path, folder, identities)) continue;
        if (index == 0) {
            for (std::string_view name : kOwnDataFileNames) add_named(folder->path / name, folder, identities);
            add_folder_and_entries(folder->path / kOwnManifestsFolderName, folder, identities);
        } else {
            add_named(folder->path / KeyFileDataProtection::kKeyFileName, folder, identities);
        }
    }
    return identities;
}

const OwnFolder* own_folder_holding(const std::filesystem::path& place, std::span<const OwnFolder> folders) {
    const std::vector<OwnIdentity> own = own_identities(folders);
    for (std::filesystem::path step = place;; step = step.parent_path()) {
        if (const std::optional<FileIdentity> identity = identity_of(step)) {
            for (const OwnIdentity& candidate : own)
                if (candidate.identity == *identity) return candidate.folder;
        }
        if (step == step.parent_path()) return nullptr;
    }
}

std::vector<FileIdentity> own_identities_now(std::span<const OwnFolder> folders) {
    std::vector<FileIdentity> identities;
    for (const OwnIdentity& own : own_identities(folders)) identities.push_back(own.identity);
    return identities;
}

}  // namespace oh
