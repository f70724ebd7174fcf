#include "core/storage/manifest_names.h"

#include "core/text/utf8.h"

namespace oh {

bool is_safe_manifest_id(std::string_view id) {
    if (id.empty() || id == "." || id == "..") return false;
    return id.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::optional<std::string> manifest_key_of_file_name(std::string_view file_name) {
    if (file_name == "..") return std::nullopt;
    const size_t dot = file_name.rfind('.');
    // A name whose only point leads it has no extension.
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    if (file_name.substr(dot + 1) != "json") return std::nullopt;
    return utf8::to_valid_lossy(file_name.substr(0, dot));
}

}  // namespace oh
