// Figures of a directory that its manifest alone gives: how many directories
// below the protected root hold files, and how many bytes the files hold.
#pragma once

#include <cstdint>
#include <vector>

#include "core/records.h"

namespace oh {

struct ManifestFigures {
    uint64_t directory_count = 0;  // the root itself is not counted
    uint64_t total_size = 0;

    friend bool operator==(const ManifestFigures&, const ManifestFigures&) = default;
};

ManifestFigures manifest_figures(const std::vector<FileEntry>& manifest);

}  // namespace oh
