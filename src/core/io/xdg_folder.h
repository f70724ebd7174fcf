// The per-user base folders of the XDG rules: the variable's value when it names
// an absolute folder, else the given folder below $HOME; an unset, empty or
// relative value counts as not set.
#pragma once

#include <filesystem>
#include <optional>

namespace oh {

// xdg_folder("XDG_DATA_HOME", ".local/share")
std::optional<std::filesystem::path> xdg_folder(const char* variable, const char* below_home);

}  // namespace oh
