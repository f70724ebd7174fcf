#include "commands/event_recording.h"

namespace oh {

Result<ChainEvent> record_event(const std::filesystem::path& data_dir, uint64_t max_events,
                                const SigningKey* key, EventType type, Severity severity, std::string message,
                                std::optional<nlohmann::json> data, Clock& clock) {
    auto chain = EventChain::load(data_dir, max_events);
    if (!chain) return fail(chain.error());
    return chain->add_event(type, severity, std::move(message), std::move(data), key, clock);
}

Result<ChainEvent> record_event(const AppState& state, EventType type, Severity severity, std::string message,
                                std::optional<nlohmann::json> data, Clock& clock) {
    return record_event(state.data_dir, state.settings.max_event_history, state.signing_key.get(), type,
                        severity, std::move(message), std::move(data), clock);
}

}  // namespace oh
