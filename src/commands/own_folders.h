// The program's own folders: the data folder (state files, manifests, the event
// chain, the signing key) and the folder of the data-protection key. Their
// files change with every scan, and writing over them would destroy the audit
// trail, so a report is never written into them, a scan never walks them and
// neither they nor anything in them can be protected.
#pragma once

#include <filesystem>
#include <span>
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

// The own folder that holds `place`, a path whose links are all resolved: it
// is the folder or lies in it, told by identity so that a second mount of the
// folder is recognised too, or it is a regular file with another name in the
// folder (a hard link). None when no folder does; a folder that is not there
// holds nothing.
const OwnFolder* own_folder_holding(const std::filesystem::path& place, std::span<const OwnFolder> folders);

}  // namespace oh
