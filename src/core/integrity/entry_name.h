// The real bytes behind a manifest entry's name. Linux names are bytes; the
// records hold text, so a name that is not valid UTF-8 is shown lossily and
// its bytes are kept beside it in a reversible form: valid UTF-8 sequences as
// they are, "%" as "%25" and every byte of an ill-formed sequence as "%XX".
// Scans compare entries and verify_file opens files by these bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/records.h"

namespace oh {

// The reversible form of `bytes`, or none when they are valid UTF-8 already.
std::optional<std::string> reversible_name(std::string_view bytes);

// The bytes a reversible form stands for.
std::string name_from_reversible(std::string_view form);

// The entry's full path as file-system bytes.
std::string entry_path_bytes(const FileEntry& entry);

// The entry's relative path as file-system bytes: what tells two files apart.
std::string entry_relative_bytes(const FileEntry& entry);

}  // namespace oh
