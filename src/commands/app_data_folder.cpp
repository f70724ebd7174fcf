/*
 * Finds the per-application data folder through find_application_folder and turns a failed lookup
 * into error text.
 */
#include "commands/app_data_folder.h"

#include "core/storage/user_folders.h"

namespace oh {

std::expected<std::filesystem::path, std::string> UserAppDataFolder::locate() {
    auto folder = find_application_folder();
    if (!folder) return std::unexpected(std::string("unable to determine the application data folder"));
    return *folder;
}

}  // namespace oh
