// Recording one event the way every command does: load the chain file with the
// history limit of the settings, append, and let the append rewrite the file.
// The chain has no in-memory copy, so it is loaded anew for every record.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "core/events/event_chain.h"
#include "core/storage/app_state.h"

namespace oh {

// Signed with `key`, or stored unsigned when it is null.
Result<ChainEvent> record_event(const std::filesystem::path& data_dir, uint64_t max_events,
                                const SigningKey* key, EventType type, Severity severity, std::string message,
                                std::optional<nlohmann::json> data, Clock& clock);

// With the data folder, the history limit and the signing key of `state`.
Result<ChainEvent> record_event(const AppState& state, EventType type, Severity severity, std::string message,
                                std::optional<nlohmann::json> data, Clock& clock);

}  // namespace oh
