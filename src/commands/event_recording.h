// Recording one event the way every command does: load the chain file with the
// history limit of the settings, checked against what the run knows of it,
// append (after any finding not recorded yet), and let the append rewrite the
// file. The chain has no in-memory copy, so it is loaded anew for every record.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "commands/shared_state.h"
#include "core/error.h"
#include "core/events/event_chain.h"

namespace oh {

// With the data folder, the history limit and the signing key of the state
// (unsigned when it has none). The caller holds the state lock exclusively.
Result<ChainEvent> record_event(SharedState& shared, EventType type, Severity severity, std::string message,
                                std::optional<nlohmann::json> data, Clock& clock);

}  // namespace oh
