// verify_file and get_file_tree: read-only work on the manifests of the state.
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

const FileEntry* find_manifest_entry(const AppState& state, const std::string& path) {
    for (const auto& [id, entries] : state.manifests)
        for (const FileEntry& entry : entries)
            if (entry.path == path) return &entry;
    return nullptr;
}

}  // namespace

CommandReply verify_file_command(const CommandArgs& args, CommandContext& context) {
    auto file_path = read_text_arg(args, "verify_file", "filePath");
    if (!file_path) return CommandReply::failure(file_path.error());

    SharedState& shared = shared_state(context);
    VerifyFileResponse response;
    {
        SharedGuard guard(shared.lock);
        const FileEntry* entry = find_manifest_entry(shared.state, *file_path);
        if (!entry) return CommandReply::failure("File not found in any protected path");
        // One reading of the file decides every member of the reply, so the
        // answer can never contradict itself when the file changes meanwhile.
        // The entry's real name bytes: a name that is not UTF-8 reaches the page
        // only as lossy text, which no longer names the file.
        auto actual = hash_file(entry_path_bytes(*entry));
        if (!actual) return error_reply(actual.error());
        response.path = *file_path;
        response.expected_hash = entry->hash;
        response.verified = *actual == entry->hash;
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
