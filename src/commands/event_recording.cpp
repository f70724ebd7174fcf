/*
 * Loads the watched chain from the shared state and appends one event to it, returning a load
 * failure unchanged.
 */
#include "commands/event_recording.h"

#include "commands/watched_chain.h"

namespace oh {

Result<ChainEvent> record_event(SharedState& shared, EventType type, Severity severity, std::string message,
                                std::optional<nlohmann::json> data, Clock& clock) {
    auto chain = WatchedChain::load(shared);
    if (!chain) return fail(chain.error());
    return chain->append(type, severity, std::move(message), std::move(data), clock);
}

}  // namespace oh
