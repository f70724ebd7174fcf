// The exclusion test of the walk. A pattern starting with '*' matches a path
// text ending in the rest of the pattern; any other pattern matches a path text
// that contains it; the empty pattern matches everything. Byte-exact, on the
// whole text it is given, not on the name alone: the walk gives it the path
// below the protected folder, so that a folder's own location (a
// "site.github.io", a copy below a "node_modules") never leaves its files out.
#pragma once

#include <string_view>

#include "core/integrity/scan_config.h"

namespace oh {

bool should_exclude(const ScanConfig& config, std::string_view path_text);

}  // namespace oh
