// add_protected_path, remove_protected_path and select_directory. Each change
// is made, saved and then recorded in the event chain under one exclusive hold;
// a chain failure is answered although the change stands.
#include "commands/args.h"
#include "commands/command_support.h"
#include "commands/path_record.h"
#include "commands/commands.h"
#include "core/events/event_chain.h"
#include "core/json/writer.h"
#include "core/text/utf8.h"

namespace oh {

namespace {

Result<void> record_event(AppState& state, EventType type, std::string message, nlohmann::json data) {
    auto chain = EventChain::load(state.data_dir, state.settings.max_event_history);
    if (!chain) return fail(chain.error());
    auto appended = chain->add_event(type, Severity::Info, std::move(message), std::move(data), signing_key_of(state));
    if (!appended) return fail(appended.error());
    return {};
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
        auto entry = state.add_protected_path(*path);
        if (!entry) return error_reply(entry.error());
        added = PathRecord::of(*entry, state);
        auto recorded = record_event(state, EventType::PathAdded, "Added protected path: " + *path,
                                     nlohmann::json{{"path", *path}});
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
        std::string removed_path;
        for (const ProtectedPath& entry : state.protected_paths)
            if (entry.id == *id) {
                removed_path = entry.path;
                break;
            }
        if (auto removed = state.remove_protected_path(*id); !removed) return error_reply(removed.error());
        auto recorded = record_event(state, EventType::PathRemoved, "Removed protected path: " + removed_path,
                                     nlohmann::json{{"id", *id}, {"path", removed_path}});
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
