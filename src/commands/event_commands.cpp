// get_events and verify_event_chain: paging through the audit trail and checking it.
#include "commands/args.h"
#include "commands/command_support.h"
#include "commands/commands.h"
#include "commands/event_pages.h"
#include "commands/watched_chain.h"

namespace oh {

namespace {

// Page size used when the page sends no limit or a null one.
constexpr uint64_t kDefaultEventPageSize = 50;

struct GetEventsResponse {
    std::vector<EventSummary> events;
    uint64_t total = 0;
    ChainStats stats;

    std::string to_json() const {
        return "{\"events\":" + EventSummary::list_to_json(events) + ",\"total\":" + std::to_string(total) +
               ",\"stats\":" + stats.to_json() + "}";
    }
};

}  // namespace

CommandReply get_events_command(const CommandArgs& args, CommandContext& context) {
    // Both arguments are read before the lock is taken, so a bad offset or limit fails without
    // waiting on the state.
    auto offset = read_optional_word_arg(args, "get_events", "offset");
    if (!offset) return CommandReply::failure(offset.error());
    auto limit = read_optional_word_arg(args, "get_events", "limit");
    if (!limit) return CommandReply::failure(limit.error());

    SharedState& shared = shared_state(context);
    GetEventsResponse response;
    {
        // The shared lock covers loading the chain and copying out the page. The JSON text is
        // built only after the guard is released.
        SharedGuard guard(shared.lock);
        auto chain = WatchedChain::load(shared);
        if (!chain) return error_reply(chain.error());
        const EventChain& events = chain->chain();
        // The defaults are offset 0 and limit 50. Total counts every event in the chain, not just
        // the page returned.
        response.events =
            newest_event_summaries(events.events(), offset->value_or(0), limit->value_or(kDefaultEventPageSize));
        response.total = events.events().size();
        response.stats = events.stats();
    }
    return CommandReply::success(response.to_json());
}

CommandReply verify_event_chain_command(const CommandArgs&, CommandContext& context) {
    SharedState& shared = shared_state(context);
    ChainVerification verification;
    {
        // Exclusive, because this command writes state flags and appends an event to the chain.
        ExclusiveGuard guard(shared.lock);
        AppState& state = shared.state;
        auto chain = WatchedChain::load(shared);
        if (!chain) return error_reply(chain.error());
        verification = chain->verify();
        // The state's flag and the shared verification flag both follow this one result.
        state.event_chain_valid = verification.valid;
        shared.chain_verification_passed = verification.valid;
        nlohmann::json data = {
            {"total_events", verification.total_events},
            {"valid", verification.valid},
            {"verified_events", verification.verified_events},
        };
        // The check itself is recorded as an event, Critical on failure. The reply reports the
        // verification computed before this append.
        auto appended = chain->append(
            EventType::ChainVerified, verification.valid ? Severity::Info : Severity::Critical,
            std::string("Event chain verification: ") + (verification.valid ? "PASSED" : "FAILED"),
            std::move(data), context.ports.clock);
        // If the append fails, the command answers an error even though both flags were already
        // updated.
        if (!appended) return error_reply(appended.error());
    }
    return CommandReply::success(verification.to_json());
}

}  // namespace oh
