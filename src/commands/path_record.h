// A protected directory as the page receives it: the stored record, followed by
// figures counted from the directory's manifest when the reply is made. The
// stored protected_paths.json and the exported report keep the bare record.
#pragma once

#include <string>
#include <vector>

#include "core/integrity/manifest_figures.h"
#include "core/records.h"
#include "core/storage/app_state.h"

namespace oh {

struct PathRecord {
    ProtectedPath path;
    ManifestFigures figures;

    // Copies under the caller's hold of the state lock; written out after it.
    static PathRecord of(const ProtectedPath& path, const AppState& state);
    static std::vector<PathRecord> all_of(const AppState& state);

    std::string to_json() const;
    static std::string list_to_json(const std::vector<PathRecord>& records);
};

}  // namespace oh
