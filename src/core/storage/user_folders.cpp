/*
 * Resolves the per-user folders through xdg_folder. Each path that is returned is built by joining
 * fixed components onto the roaming folder.
 */
#include "core/storage/user_folders.h"

#include "core/io/xdg_folder.h"

namespace oh {
namespace {

std::optional<std::filesystem::path> roaming_folder() {
    return xdg_folder("XDG_DATA_HOME", ".local/share");
}

}  // namespace

std::optional<UserFolders> find_user_folders() {
    auto roaming = roaming_folder();
    auto local = xdg_folder("XDG_STATE_HOME", ".local/state");
    // Both folders are needed, so a missing state folder alone also makes find_user_folders, and
    // with it find_data_directory, give none.
    if (!roaming || !local) return std::nullopt;
    return UserFolders{std::move(*roaming), std::move(*local)};
}

std::optional<std::filesystem::path> find_data_directory() {
    auto folders = find_user_folders();
    if (!folders) return std::nullopt;
    return folders->roaming / "ostrivan" / "OstrivanHalvek" / "data";
}

std::optional<std::filesystem::path> find_application_folder() {
    // Only the roaming folder is looked up, so the application folder is still found when the
    // state folder is not.
    auto roaming = roaming_folder();
    if (!roaming) return std::nullopt;
    return *roaming / "net.ostrivan.halvek";
}

}  // namespace oh
