// Figures of a directory that its manifest alone gives: how many directories
// below the protected root lie on the way to some file (the folders the file
// tree shows), and how many bytes the files hold. Empty directories leave no
// trace in a manifest and are not counted.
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
