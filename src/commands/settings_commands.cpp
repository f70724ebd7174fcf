// get_settings and update_settings: the eight user settings, replaced whole.
#include "commands/args.h"
#include "commands/command_support.h"
#include "commands/commands.h"
#include "core/events/event_chain.h"

namespace oh {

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
    if (!settings) return CommandReply::failure(settings.error());

    SharedState& shared = shared_state(context);
    {
        ExclusiveGuard guard(shared.lock);
        AppState& state = shared.state;
        state.settings = std::move(*settings);
        if (auto saved = state.save(); !saved) return error_reply(saved.error());
        // Loaded with the new limit, so this very append trims to it.
        auto chain = EventChain::load(state.data_dir, state.settings.max_event_history);
        if (!chain) return error_reply(chain.error());
        auto appended = chain->add_event(EventType::SettingsChanged, Severity::Info, "Settings updated", std::nullopt,
                                         signing_key_of(state), context.ports.clock);
        if (!appended) return error_reply(appended.error());
    }
    return CommandReply::success("null");
}

}  // namespace oh
