#include "core/storage/user_folders.h"

#include <cstdlib>

namespace oh {
namespace {

// An environment variable naming an absolute folder, or none.
std::optional<std::filesystem::path> absolute_from_environment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    std::filesystem::path path(value);
    if (!path.is_absolute()) return std::nullopt;
    return path;
}

std::optional<std::filesystem::path> xdg_folder(const char* variable, const char* below_home) {
    if (auto folder = absolute_from_environment(variable)) return folder;
    if (auto home = absolute_from_environment("HOME")) return *home / below_home;
    return std::nullopt;
}

std::optional<std::filesystem::path> roaming_folder() {
    return xdg_folder("XDG_DATA_HOME", ".local/share");
}

}  // namespace

std::optional<UserFolders> find_user_folders() {
    auto roaming = roaming_folder();
    auto local = xdg_folder("XDG_STATE_HOME", ".local/state");
    if (!roaming || !local) return std::nullopt;
    return UserFolders{std::move(*roaming), std::move(*local)};
}

std::optional<std::filesystem::path> find_data_directory() {
    auto folders = find_user_folders();
    if (!folders) return std::nullopt;
    return folders->roaming / "ostrivan" / "OstrivanHalvek" / "data";
}

std::optional<std::filesystem::path> find_application_folder() {
    auto roaming = roaming_folder();
    if (!roaming) return std::nullopt;
    return *roaming / "net.ostrivan.halvek";
}

}  // namespace oh
