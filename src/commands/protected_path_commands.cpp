// add_protected_path, remove_protected_path and select_directory. Each change
// is made, saved and then recorded in the event chain under one exclusive hold;
// a chain failure is answered although the change stands.
#include <cstdlib>
#include <memory>

#include "commands/args.h"
#include "commands/command_support.h"
#include "commands/commands.h"
#include "commands/event_recording.h"
#include "commands/own_folders.h"
#include "commands/path_record.h"
#include "core/json/writer.h"
#include "core/text/utf8.h"

namespace oh {

namespace {

// The program's own folders change with every scan and every event: protected,
// they would read compromised from the program's own writes, or verified with
// nothing in them, for ever. A path that can't be resolved is left to the add,
// which reports it as not found.
std::optional<AppError> own_folder_refusal(const std::string& path, const AppState& state) {
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    if (!resolved) return std::nullopt;
    const std::vector<OwnFolder> folders = own_folders(state);
    const OwnFolder* folder = own_folder_holding(resolved.get(), folders);
    if (!folder) return std::nullopt;
    return AppError::invalid_operation("The program's " + std::string(folder->description) +
                                       " and what it holds cannot be protected: " + folder->path.string());
}

}  // namespace

CommandReply add_protected_path_command(const CommandArgs& args, CommandContext& context) {
    auto path = read_text_arg(args, "add_protected_path", "path");
    if (!path) return CommandReply::failure(path.error());
    if (path->empty()) return CommandReply::failure("Path cannot be empty");

    SharedState& shared = shared_state(context);
    PathRecord added;
    {
        ExclusiveGuard guard(shared.lock);
        AppState& state = shared.state;
        if (auto refusal = own_folder_refusal(*path, state)) return error_reply(*refusal);
        auto entry = state.add_protected_path(*path, context.ports.clock);
        if (!entry) return error_reply(entry.error());
        added = PathRecord::of(*entry, state);
        auto recorded =
            record_event(shared, EventType::PathAdded, Severity::Info, "Added protected path: " + *path,
                         nlohmann::json{{"path", *path}}, context.ports.clock);
        if (!recorded) return error_reply(recorded.error());
    }
    return CommandReply::success(added.to_json());
}

CommandReply remove_protected_path_command(const CommandArgs& args, CommandContext& context) {
    auto id = read_text_arg(args, "remove_protected_path", "pathId");
    if (!id) return CommandReply::failure(id.error());

    SharedState& shared = shared_state(context);
    {
        ExclusiveGuard guard(shared.lock);
        AppState& state = shared.state;
        // Kept before the removal so that the event can name the directory.
        const ProtectedPath* found = find_protected_path(state, *id);
        const std::string removed_path = found ? found->path : std::string();
        if (auto removed = state.remove_protected_path(*id); !removed) return error_reply(removed.error());
        auto recorded = record_event(
            shared, EventType::PathRemoved, Severity::Info, "Removed protected path: " + removed_path,
            nlohmann::json{{"id", *id}, {"path", removed_path}}, context.ports.clock);
        if (!recorded) return error_reply(recorded.error());
    }
    return CommandReply::success("null");
}

CommandReply select_directory_command(const CommandArgs&, CommandContext& context) {
    auto chosen = context.ports.dialogs.pick_folder("Select Directory to Protect");
    if (!chosen) return CommandReply::success("null");
    // File names are bytes here; the page only ever sees valid UTF-8.
    std::string reply;
    json::append_json_string(reply, utf8::to_valid_lossy(*chosen));
    return CommandReply::success(std::move(reply));
}

}  // namespace oh
