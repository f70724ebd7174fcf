// How manifest files are named: "<id>.json" in the manifests folder. Only ids
// that are plain file names become file names, so a hand-edited id such as
// "../../x" can never place a file outside that folder, and only ids short
// enough that the writer's temporary file for it still fits the file-name limit.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace oh {

// False for the empty id, "." and "..", and ids holding "/", "\" or NUL.
bool is_plain_manifest_id(std::string_view id);

// Whether the temporary file of "<id>.json" stays within NAME_MAX bytes.
bool manifest_id_fits_file_name(std::string_view id);

// Both of the above: the id can name its manifest file.
bool is_safe_manifest_id(std::string_view id);

// The manifest file name of an id: "<id>.json".
std::string manifest_file_name(std::string_view id);

// The manifest key of a listed file name: its stem, when the extension is
// exactly "json" (so "A.JSON" and ".json" are not manifests; "x.y.json" is
// "x.y"). Bytes that are not UTF-8 become U+FFFD.
std::optional<std::string> manifest_key_of_file_name(std::string_view file_name);

}  // namespace oh
