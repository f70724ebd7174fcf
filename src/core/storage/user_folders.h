// The per-user folders the program keeps its files in. On Linux the roaming
// application-data folder is $XDG_DATA_HOME, else $HOME/.local/share, and the
// local one $XDG_STATE_HOME, else $HOME/.local/state; a variable that is unset,
// empty or not an absolute path does not count.
#pragma once

#include <filesystem>
#include <optional>

namespace oh {

struct UserFolders {
    std::filesystem::path roaming;
    std::filesystem::path local;
};

// Both folders, or none when either cannot be determined.
std::optional<UserFolders> find_user_folders();

// <roaming>/ostrivan/OstrivanHalvek/data: the data directory of the state files
// and the event chain. None when the user folders cannot be determined.
std::optional<std::filesystem::path> find_data_directory();

// <roaming>/net.ostrivan.halvek: the window framework's per-application folder
// (the login token file lives there). None without a roaming folder.
std::optional<std::filesystem::path> find_application_folder();

}  // namespace oh
