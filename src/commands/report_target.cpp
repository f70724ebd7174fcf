#include "commands/report_target.h"

#include <sys/stat.h>

#include <cstdlib>
#include <memory>

#include "core/io/file_identity.h"

namespace oh {
namespace {

// As many links as the system itself follows in one path (MAXSYMLINKS).
constexpr int kLinkHopLimit = 40;

std::optional<std::filesystem::path> real_folder(const std::filesystem::path& folder) {
    const std::unique_ptr<char, decltype(&std::free)> resolved(
        ::realpath(folder.empty() ? "." : folder.c_str(), nullptr), &std::free);
    if (!resolved) return std::nullopt;
    return std::filesystem::path(resolved.get());
}

// Where bytes written to `target` would land: the real folder they go into
// followed by the name there, every link on the way followed.
std::optional<std::filesystem::path> landing_place(std::filesystem::path target) {
    for (int hop = 0; hop <= kLinkHopLimit; ++hop) {
        const std::filesystem::path name = target.filename();
        if (name.empty() || name == "." || name == "..") return real_folder(target);
        const std::optional<std::filesystem::path> folder = real_folder(target.parent_path());
        if (!folder) return std::nullopt;
        std::filesystem::path place = *folder / name;
        struct stat info {};
        if (::lstat(place.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return place;
        std::error_code error;
        const std::filesystem::path link = std::filesystem::read_symlink(place, error);
        if (error) return std::nullopt;
        target = link.is_absolute() ? link : *folder / link;
    }
    return std::nullopt;
}

bool lies_in(const std::filesystem::path& place, const FileIdentity& folder) {
    for (std::filesystem::path step = place;; step = step.parent_path()) {
        if (identity_of(step) == folder) return true;
        if (step == step.parent_path()) return false;
    }
}

// A hard link elsewhere to one of the folder's files is that file.
bool is_linked_into(const FileIdentity& file, const std::filesystem::path& folder) {
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        if (entry->is_regular_file(error) && identity_of(entry->path()) == file) return true;
    }
    return false;
}

}  // namespace

std::optional<std::string> own_folder_refusal(const std::filesystem::path& target,
                                              std::span<const OwnFolder> folders) {
    const std::optional<std::filesystem::path> place = landing_place(target);
    if (!place) return std::nullopt;
    struct stat existing {};
    const bool has_other_names =
        ::stat(place->c_str(), &existing) == 0 && S_ISREG(existing.st_mode) && existing.st_nlink > 1;
    for (const OwnFolder& folder : folders) {
        const std::optional<FileIdentity> own = identity_of(folder.path);
        if (!own) continue;  // a folder that is not there holds nothing to overwrite
        if (lies_in(*place, *own) ||
            (has_other_names && is_linked_into(FileIdentity::of(existing), folder.path))) {
            return "The report cannot be written into the program's " + std::string(folder.description) +
                   ": " + folder.path.string();
        }
    }
    return std::nullopt;
}

}  // namespace oh
