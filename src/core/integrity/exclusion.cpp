#include "core/integrity/exclusion.h"

namespace oh {

bool should_exclude(const ScanConfig& config, std::string_view path_text) {
    for (const std::string& pattern : config.exclude_patterns) {
        if (pattern.empty()) return true;
        if (pattern.front() == '*') {
            // Only the leading '*' is special; later ones are ordinary characters.
            if (path_text.ends_with(std::string_view(pattern).substr(1))) return true;
        } else if (path_text.find(pattern) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

}  // namespace oh
