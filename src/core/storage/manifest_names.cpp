/*
 * Decides which manifest ids may become file names and maps between an id and its "<id>.json" file
 * name in both directions. is_safe_manifest_id combines a character check with a length check, and
 * the length check builds the file name so that it can measure it.
 */
#include "core/storage/manifest_names.h"

#include <climits>

#include "core/io/atomic_file.h"
#include "core/text/utf8.h"

namespace oh {

bool is_plain_manifest_id(std::string_view id) {
    if (id.empty() || id == "." || id == "..") return false;
    // The view is built with an explicit length of 3 so that the NUL byte is part of the set; a
    // plain literal would end at the NUL and leave only "/" and "\".
    return id.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

bool manifest_id_fits_file_name(std::string_view id) {
    // The final name plus the longest extra that the temporary name adds must fit in NAME_MAX. For
    // example, a 240-byte id gives 245 bytes, and that fits only if the overhead is at most
    // NAME_MAX - 245.
    return manifest_file_name(id).size() + kLongestTemporaryNameOverhead <= NAME_MAX;
}

bool is_safe_manifest_id(std::string_view id) {
    return is_plain_manifest_id(id) && manifest_id_fits_file_name(id);
}

std::string manifest_file_name(std::string_view id) {
    return std::string(id) + ".json";
}

std::optional<std::string> manifest_key_of_file_name(std::string_view file_name) {
    if (file_name == "..") return std::nullopt;
    const size_t dot = file_name.rfind('.');
    // A name whose only point leads it has no extension.
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    if (file_name.substr(dot + 1) != "json") return std::nullopt;
    // Listed file names need not be UTF-8, so the stem is made valid here and each bad sequence
    // becomes one U+FFFD.
    return utf8::to_valid_lossy(file_name.substr(0, dot));
}

}  // namespace oh
