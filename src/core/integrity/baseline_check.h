// Whether a protected folder's stored baseline is still the one the program
// recorded. A scan records on the folder the file count and merkle root of the
// very list it stores as the manifest, so a folder that has been scanned (its
// record has a last scan) must have a manifest with that count and root.
//
// Without this, a manifest deleted while the program was stopped would make
// the next scan a silent first scan, and one whose hash (and size) of a changed
// file was written in would hide that change. Either is reported as a
// compromise. What the root does not cover is not seen here: it is computed
// over the files' hashes in walk order, not over their names.
#pragma once

#include <string_view>
#include <vector>

#include "core/records.h"

namespace oh {

enum class BaselineState {
    Intact,   // as recorded, or nothing recorded yet (a first scan)
    Missing,  // scanned before, but no manifest
    Altered,  // the manifest's count or root differs from the record's
};

BaselineState check_baseline(const ProtectedPath& record, const std::vector<FileEntry>* manifest);

// "intact", "missing", "altered"
std::string_view json_name(BaselineState state);

}  // namespace oh
