// Where a report may not go: the save dialog lets the user pick any file, the
// program's own among them, and a report written over event_chain.json, a
// manifest or signing_key.bin (or data_protection.key) destroys the audit trail
// or makes every later start fail. So a target that lands in one of the
// program's own folders is refused before anything is written: after following
// every symbolic link on the way (the folders above it and the target itself,
// a dangling one included, since writing through it would create the file it
// names), and also when the target or a folder above it is one of the own
// folders or files under another name (a hard link, a second mount of a
// manifest or of the live event chain: own_folders.h).
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "commands/own_folders.h"

namespace oh {

// The refusal text when writing `target` would write into one of `folders`,
// else nothing. A target that cannot be resolved (a missing folder, a loop of
// links) is not refused here: writing it fails with the system's own text.
std::optional<std::string> own_folder_refusal(const std::filesystem::path& target,
                                              std::span<const OwnFolder> folders);

}  // namespace oh
