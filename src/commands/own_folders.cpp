/*
 * Finds the program's own folders and files by their file identity, so that callers can refuse to
 * write into them, scan them or protect them. own_folders names the folders, and own_identities
 * takes the identity of each folder and its known files at the moment of the call.
 * own_folder_holding climbs from a path to the root, looking for any of those identities.
 */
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
#include "core/storage/manifest_names.h"

namespace oh {

namespace {

// What the file system holds at the name itself (a link is not what it names).
std::optional<FileIdentity> identity_here(int directory_fd, const char* name) {
    struct stat info {};
    // AT_SYMLINK_NOFOLLOW plus the S_ISLNK test: a link standing at the name yields nothing, so a
    // link placed where a file should be is never taken for that file.
    if (::fstatat(directory_fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(info.st_mode))
        return std::nullopt;
    return FileIdentity::of(info);
}

void add(std::optional<FileIdentity> identity, const OwnFolder* owner, std::vector<OwnIdentity>& identities) {
    if (identity) identities.push_back({*identity, owner});
}

// The manifests folder and every manifest in it: each file the start would
// load as one, a manifest left by a folder no longer protected included.
void add_manifests(const std::filesystem::path& folder, const OwnFolder* owner,
                   std::vector<OwnIdentity>& identities) {
    // With O_NOFOLLOW, a manifests name that is a link is not opened, so nothing it points to
    // joins the own set.
    FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!directory.is_open()) return;
    add(identity_here(directory.get(), "."), owner, identities);
    // The listing works on a duplicate descriptor because closedir closes the descriptor it is
    // given, while `directory` still closes its own.
    DIR* listing = ::fdopendir(::dup(directory.get()));
    if (!listing) return;
    while (const struct dirent* entry = ::readdir(listing)) {
        // Only names that parse as manifest keys count; any other file in the folder stays an
        // ordinary file.
        if (manifest_key_of_file_name(entry->d_name))
            add(identity_here(directory.get(), entry->d_name), owner, identities);
    }
    ::closedir(listing);
}

}  // namespace

std::vector<OwnFolder> own_folders(const AppState& state) {
    std::vector<OwnFolder> own{{state.data_dir, "data folder", OwnFolder::Kind::Data}};
    if (auto key_folder = protection_key_folder())
        own.push_back({*key_folder, "data-protection key folder", OwnFolder::Kind::ProtectionKey});
    return own;
}

std::vector<OwnIdentity> own_identities(std::span<const OwnFolder> folders) {
    std::vector<OwnIdentity> identities;
    for (const OwnFolder& own : folders) {
        const OwnFolder* folder = &own;
        const std::optional<FileIdentity> itself = identity_of(folder->path);
        // A folder that can't be identified is skipped along with all its files.
        if (!itself) continue;
        add(itself, folder, identities);
        const auto file = [&](const std::filesystem::path& path) {
            add(identity_here(AT_FDCWD, path.c_str()), folder, identities);
        };
        if (folder->kind == OwnFolder::Kind::Data) {
            for (std::string_view name : kOwnDataFileNames) file(folder->path / name);
            add_manifests(folder->path / kOwnManifestsFolderName, folder, identities);
        } else {
            file(folder->path / KeyFileDataProtection::kKeyFileName);
        }
    }
    return identities;
}

const OwnFolder* own_folder_holding(const std::filesystem::path& place, std::span<const OwnFolder> folders) {
    const std::vector<OwnIdentity> own = own_identities(folders);
    // Climbs toward the root: for /a/b it checks /a/b, then /a, then /, and it stops once
    // parent_path returns the path itself.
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
