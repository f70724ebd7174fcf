// initialize and get_protected_paths: read-only views of the state.
#include <algorithm>

#include "commands/command_support.h"
#include "commands/commands.h"
#include "commands/event_pages.h"
#include "commands/path_record.h"
#include "commands/state_snapshot.h"
#include "commands/watched_chain.h"

namespace oh {

namespace {
constexpr uint64_t kRecentEventCount = 10;
}

CommandReply initialize_command(const CommandArgs&, CommandContext& context) {
    SharedState& shared = shared_state(context);
    InitializeResponse response;
    {
        SharedGuard guard(shared.lock);
        const AppState& state = shared.state;
        auto chain = WatchedChain::load(shared);
        if (!chain) return error_reply(chain.error());
        response.summary = IntegritySummary::of(state.protected_paths);
        response.state = StateSnapshot::of(state, event_chain_valid(shared));
        // Only the newest events and the alerts and scans the facts name are
        // read: the page asks for this after every command.
        std::vector<ChainEvent> recent = chain->chain().newest(kRecentEventCount);
        std::reverse(recent.begin(), recent.end());
        response.recent_events = newest_event_summaries(recent, 0, kRecentEventCount);
        response.facts = StatusFacts::of(shared, chain->chain());
    }
    return CommandReply::success(response.to_json());
}

CommandReply get_protected_paths_command(const CommandArgs&, CommandContext& context) {
    SharedState& shared = shared_state(context);
    std::vector<PathRecord> paths;
    {
        SharedGuard guard(shared.lock);
        paths = PathRecord::all_of(shared.state);
    }
    return CommandReply::success(PathRecord::list_to_json(paths));
}

}  // namespace oh
