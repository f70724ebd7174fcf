// get_settings and update_settings: the eight user settings, replaced whole.
#include "commands/args.h"
#include "commands/command_support.h"
#include "commands/commands.h"
#include "commands/event_recording.h"

namespace oh {

// The settings are copied under the shared lock, and the JSON is built from the copy after the
// guard's scope ends.
CommandReply get_settings_command(const CommandArgs&, CommandContext& context) {
    SharedState& shared = shared_state(context);
    Settings settings;
    {
        SharedGuard guard(shared.lock);
        settings = shared.state.settings;
    }
    return CommandReply::success(settings.to_json());
}

CommandReply update_settings_command(const CommandArgs& args, CommandContext& context) {
    auto settings = read_settings_arg(args, "update_settings", "settings");
    // A bad argument fails before the lock is taken, so the state is not touched.
    if (!settings) return CommandReply::failure(settings.error());

    SharedState& shared = shared_state(context);
    {
        ExclusiveGuard guard(shared.lock);
        AppState& state = shared.state;
        state.settings = std::move(*settings);
        // A failed save ends the command with an error before any SettingsChanged event is
        // recorded.
        if (auto saved = state.save(); !saved) return error_reply(saved.error());
        // Loaded with the new limit, so this very append trims to it.
        auto recorded = record_event(shared, EventType::SettingsChanged, Severity::Info, "Settings updated",
                                     std::nullopt, context.ports.clock);
        if (!recorded) return error_reply(recorded.error());
    }
    // On success the reply is JSON null, with no copy of the new settings.
    return CommandReply::success("null");
}

}  // namespace oh
