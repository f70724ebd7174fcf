// One record of the event chain, its hash text and its JSON forms.
//
// The hash text binds every stored chain: eight pieces joined by ":" (id,
// sequence, readable time, CamelCase kind and severity, raw message, data,
// prev_hash), with data and prev_hash rendered as Some(..)/None. `hash` is the
// SHA-256 hex of that text; `signature` is Base64 of the Ed25519 signature over
// the 64 ASCII characters of `hash`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "core/events/event_kinds.h"
#include "core/text/datetime.h"

namespace oh {

struct ChainEvent {
    std::string id;
    uint64_t sequence = 0;
    DateTime timestamp;
    EventType event_type = EventType::Info;
    Severity severity = Severity::Info;
    std::string message;
    std::optional<nlohmann::json> data;  // never holds a JSON null: null reads as absent
    std::optional<std::string> prev_hash;
    std::string hash;
    std::optional<std::string> signature;

    // The text `hash` is computed from, built from the members as they are now.
    std::string hash_text() const;
    // sha256_hex of hash_text().
    std::string compute_hash() const;

    friend bool operator==(const ChainEvent&, const ChainEvent&) = default;
};

// The rendering of a free JSON value inside the hash text:
// Null, Bool(true), Number(12), String("a\\b"), Array [..], Object {"k": ..}.
std::string render_hash_value(const nlohmann::json& value);

// event_chain.json: a pretty JSON array of events, all ten keys per event.
std::string chain_events_to_json_pretty(const std::vector<ChainEvent>& events);
// One event as chain_events_to_json_pretty writes each of them, at the top level.
std::string chain_event_to_json_pretty(const ChainEvent& event);

// Reads event_chain.json's text; failures are Serialization errors carrying the
// reader's text and position.
Result<std::vector<ChainEvent>> chain_events_from_json(std::string_view text);

}  // namespace oh
