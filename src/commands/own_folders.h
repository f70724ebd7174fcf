// The program's own folders: the data folder (state files, manifests, the event
// chain, the signing key) and the folder of the data-protection key. Their
// files change with every scan, and writing over them would destroy the audit
// trail, so a report is never written into them and a scan never walks them.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "core/storage/app_state.h"

namespace oh {

struct OwnFolder {
    std::filesystem::path path;
    std::string_view description;  // how a refusal names it, e.g. "data folder"
};

// The data folder of `state` and the current user's key folder, when known.
std::vector<OwnFolder> own_folders(const AppState& state);

}  // namespace oh
