#include "commands/own_folders.h"

#include <sys/stat.h>

#include "core/io/file_identity.h"
#include "core/protect/data_protection.h"

namespace oh {

namespace {

bool lies_in(const std::filesystem::path& place, const FileIdentity& folder) {
    for (std::filesystem::path step = place;; step = step.parent_path()) {
        if (identity_of(step) == folder) return true;
        if (step == step.parent_path()) return false;
    }
}

bool is_linked_into(const FileIdentity& file, const std::filesystem::path& folder) {
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        if (entry->is_regular_file(error) && identity_of(entry->path()) == file) return true;
    }
    return false;
}

}  // namespace

std::vector<OwnFolder> own_folders(const AppState& state) {
    std::vector<OwnFolder> own{{state.data_dir, "data folder"}};
    if (auto key_folder = protection_key_folder()) own.push_back({*key_folder, "data-protection key folder"});
    return own;
}

const OwnFolder* own_folder_holding(const std::filesystem::path& place, std::span<const OwnFolder> folders) {
    struct stat existing {};
    const bool has_other_names =
        ::stat(place.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) && existing.st_nlink > 1;
    for (const OwnFolder& folder : folders) {
        const std::optional<FileIdentity> own = identity_of(folder.path);
        if (!own) continue;
        if (lies_in(place, *own) ||
            (has_other_names && is_linked_into(FileIdentity::of(existing), folder.path)))
            return &folder;
    }
    return nullptr;
}

}  // namespace oh
