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

// Where the walk found the entry, as file-system bytes: the folder it walked
// (with the separator it added) and the part below it, which together make the
// entry's path. A root that is a file is its own folder, with nothing below.
struct EntryLocation {
    std::string folder;
    std::string relative;
};
EntryLocation entry_location(const FileEntry& entry);

// Whether the entry's stored reversible name (true when it has none) is one
// the walk could have written for it: in the canonical form of its bytes, with
// no NUL, read lossily as the entry's `path`, and with a relative part that is
// the entry's `relative_path` and names a file below the folder (no absolute
// part, no empty, "." or ".." piece). Any other value could open a file the
// entry's text does not name.
bool raw_path_agrees(const FileEntry& entry);

}  // namespace oh
