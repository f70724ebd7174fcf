#include "core/integrity/manifest_figures.h"

#include <string_view>
#include <unordered_set>

namespace oh {

ManifestFigures manifest_figures(const std::vector<FileEntry>& manifest) {
    ManifestFigures figures;
    std::unordered_set<std::string_view> directories;
    for (const FileEntry& entry : manifest) {
        figures.total_size += entry.size;
        // Longest parent first: once one is known, so are all of its own parents,
        // which keeps a deep tree linear.
        std::string_view parent = entry.relative_path;
        for (size_t slash = parent.rfind('/'); slash != std::string_view::npos && slash > 0;
             slash = parent.rfind('/')) {
            parent = parent.substr(0, slash);
            if (!directories.insert(parent).second) break;
        }
    }
    figures.directory_count = directories.size();
    return figures;
}

}  // namespace oh
