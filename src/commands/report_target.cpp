#include "commands/report_target.h"

#include <sys/stat.h>

#include <cstdlib>
#include <memory>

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

}  // namespace

std::optional<std::string> own_folder_refusal(const std::filesystem::path& target,
                                              std::span<const OwnFolder> folders) {
    const std::optional<std::filesystem::path> place = landing_place(target);
    if (!place) return std::nullopt;
    const OwnFolder* folder = own_folder_holding(*place, folders);
    if (!folder) return std::nullopt;
    return "The report cannot be written into the program's " + std::string(folder->description) + ": " +
           folder->path.string();
}

}  // namespace oh
