#include "commands/own_folders.h"

#include "core/protect/data_protection.h"

namespace oh {

std::vector<OwnFolder> own_folders(const AppState& state) {
    std::vector<OwnFolder> own{{state.data_dir, "data folder"}};
    if (auto key_folder = protection_key_folder()) own.push_back({*key_folder, "data-protection key folder"});
    return own;
}

}  // namespace oh
