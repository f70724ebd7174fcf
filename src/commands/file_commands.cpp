// verify_file and get_file_tree: read-only work on the manifests of the state.
#include <algorithm>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "commands/args.h"
#include "commands/command_support.h"
#include "commands/commands.h"
#include "core/crypto/digest.h"
#include "core/integrity/entry_name.h"
#include "core/integrity/file_tree.h"
#include "core/json/writer.h"

namespace oh {

namespace {

struct VerifyFileResponse {
    std::string path;
    bool verified = false;
    std::string expected_hash;
    std::string actual_hash;

    std::string to_json() const {
        json::JsonWriter out(json::Style::Compact);
        out.begin_object()
            .key("path").string(path)
            .key("verified").boolean(verified)
            .key("expected_hash").string(expected_hash)
            .key("actual_hash").string(actual_hash)
            .end_object();
        return out.take();
    }
};

// The manifests in a fixed order: those of the protected directories in their
// order, then the ones kept for removed directories by id. The map's own order
// differs between runs, and a removed directory's old baseline must not answer
// for a file that is protected again.
using IdentifiedManifest = std::pair<std::string_view, const std::vector<FileEntry>*>;

std::vector<IdentifiedManifest> manifests_in_order(const AppState& state) {
    std::vector<IdentifiedManifest> ordered;
    ordered.reserve(state.manifests.size());
    std::unordered_set<std::string_view> visited;
    for (const ProtectedPath& directory : state.protected_paths) {
        auto found = state.manifests.find(directory.id);
        if (found != state.manifests.end() && visited.insert(directory.id).second)
            ordered.emplace_back(found->first, &found->second);
    }
    std::vector<IdentifiedManifest> others;
    for (const auto& [id, entries] : state.manifests)
        if (!visited.contains(id)) others.emplace_back(id, &entries);
    std::sort(others.begin(), others.end());
    ordered.insert(ordered.end(), others.begin(), others.end());
    return ordered;
}

struct ManifestMatch {
    const FileEntry* entry = nullptr;
    std::string_view manifest_id;  // whose manifest holds the entry
    bool ambiguous = false;        // another entry shows the same text for other bytes
};

// An entry of a manifest that no longer agrees with its folder's record
// vouches for nothing: the file is never called verified by it.
bool baseline_vouches(const AppState& state, std::string_view manifest_id) {
    auto found = state.baseline_states.find(std::string(manifest_id));
    return found == state.baseline_states.end() || found->second == BaselineState::Intact;
}

// The first entry whose path is the text, in the order above. Names that are
// not UTF-8 reach the page as lossy text that several files may share; then
// the text names no one file.
ManifestMatch find_manifest_entry(const AppState& state, const std::string& path) {
    ManifestMatch match;
    std::string bytes;
    for (const auto& [id, entries] : manifests_in_order(state)) {
        for (const FileEntry& entry : *entries) {
            if (entry.path != path) continue;
            if (!match.entry) {
                match.entry = &entry;
                match.manifest_id = id;
                bytes = entry_path_bytes(entry);
            } else if (entry_path_bytes(entry) != bytes) {
                match.ambiguous = true;
                return match;
            }
        }
    }
    return match;
}

}  // namespace

CommandReply verify_file_command(const CommandArgs& args, CommandContext& context) {
    auto file_path = read_text_arg(args, "verify_file", "filePath");
    if (!file_path) return CommandReply::failure(file_path.error());

    SharedState& shared = shared_state(context);
    VerifyFileResponse response;
    {
        SharedGuard guard(shared.lock);
        const ManifestMatch match = find_manifest_entry(shared.state, *file_path);
        if (!match.entry) return CommandReply::failure("File not found in any protected path");
        if (match.ambiguous) {
            return CommandReply::failure("Ambiguous file path: several files are shown as " + *file_path +
                                         " (their names differ only in bytes that are not UTF-8)");
        }
        const FileEntry* entry = match.entry;
        // One reading of the file decides every member of the reply, so the
        // answer can never contradict itself when the file changes meanwhile.
        // The entry's real name bytes: a name that is not UTF-8 reaches the page
        // only as lossy text, which no longer names the file. It is reached from
        // its folder as the walk reached it: through no link the walk would not
        // enter, and never opened unless it is a regular file.
        const EntryLocation location = entry_location(*entry);
        auto actual = hash_file_below(location.folder, location.relative);
        if (!actual) return error_reply(actual.error());
        response.path = *file_path;
        response.expected_hash = entry->hash;
        response.verified = *actual == entry->hash && baseline_vouches(shared.state, match.manifest_id);
        response.actual_hash = std::move(*actual);
    }
    return CommandReply::success(response.to_json());
}

CommandReply get_file_tree_command(const CommandArgs& args, CommandContext& context) {
    auto id = read_text_arg(args, "get_file_tree", "pathId");
    if (!id) return CommandReply::failure(id.error());

    SharedState& shared = shared_state(context);
    std::string tree;
    {
        SharedGuard guard(shared.lock);
        const AppState& state = shared.state;
        const ProtectedPath* directory = find_protected_path(state, *id);
        if (!directory) return CommandReply::failure("Path not found");
        auto manifest = state.manifests.find(*id);
        if (manifest == state.manifests.end())
            return CommandReply::failure("No scan data available. Run a scan first.");
        tree = file_tree_json(directory->path, manifest->second);
    }
    return CommandReply::success(std::move(tree));
}

}  // namespace oh
