// Recording one event the way every command does: load the chain file with the
// history limit of the settings, checked against what the run knows of it,
// append (after any finding not recorded yet), and let the append rewrite the
// file, in one write. Between records the run keeps only the chain's bytes (the
// shared state's store); every record reads the file again and compares it
// with them in full, so an edit made in between is read.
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
