/*
 * Pairs each protected directory with figures counted from its manifest, and writes each pair as
 * the stored record's JSON plus two members.
 */
#include "commands/path_record.h"

namespace oh {

PathRecord PathRecord::of(const ProtectedPath& path, const AppState& state) {
    auto manifest = state.manifests.find(path.id);
    // A directory that has never been scanned has no manifest and gets default-constructed
    // figures.
    return PathRecord{
        path, manifest == state.manifests.end() ? ManifestFigures{} : manifest_figures(manifest->second)};
}

std::vector<PathRecord> PathRecord::all_of(const AppState& state) {
    std::vector<PathRecord> records;
    records.reserve(state.protected_paths.size());
    for (const ProtectedPath& path : state.protected_paths) records.push_back(of(path, state));
    return records;
}

std::string PathRecord::to_json() const {
    // The record's own members first, exactly as it is written everywhere else.
    std::string out = path.to_json();
    // Relies on to_json ending with the object's closing brace; the two counts are spliced in
    // before it.
    out.pop_back();  // its closing brace
    out += ",\"directory_count\":" + std::to_string(figures.directory_count);
    out += ",\"total_size\":" + std::to_string(figures.total_size);
    out += '}';
    return out;
}

std::string PathRecord::list_to_json(const std::vector<PathRecord>& records) {
    std::string out = "[";
    for (const PathRecord& record : records) {
        // Any length beyond the opening bracket means an element has been written, so commas go
        // only between elements.
        if (out.size() > 1) out += ',';
        out += record.to_json();
    }
    out += ']';
    return out;
}

}  // namespace oh
