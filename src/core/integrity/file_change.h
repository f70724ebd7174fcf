// One file that a scan found changed: modified, new or deleted. A new file has
// no previous hash and a deleted one no current hash.
#pragma once

#include <optional>
#include <string>

#include "core/records.h"

namespace oh {

struct FileChange {
    std::string path;  // relative to the protected directory
    FileStatus change = FileStatus::Modified;
    std::optional<std::string> previous_hash;
    std::optional<std::string> current_hash;

    friend bool operator==(const FileChange&, const FileChange&) = default;
};

}  // namespace oh
