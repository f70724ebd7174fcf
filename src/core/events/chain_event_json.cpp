// event_chain.json through the shared record description, so a chain event
// reads and fails exactly like every other record of the data files.
#include "core/events/chain_event.h"
#include "core/json/typed.h"

namespace oh {
namespace {

// One entry per ChainEvent member, ten in all, each binding a member pointer to its JSON key and
// value codec; the three Optional entries match the three std::optional members.
constexpr json::Field chain_event_fields[] = {
    json::field<&ChainEvent::id, json::String>("id"),
    json::field<&ChainEvent::sequence, json::U64>("sequence"),
    json::field<&ChainEvent::timestamp, json::Time>("timestamp"),
    json::field<&ChainEvent::event_type, json::Enum<EventType, all_event_types>>("event_type"),
    json::field<&ChainEvent::severity, json::Enum<Severity, all_severities>>("severity"),
    json::field<&ChainEvent::message, json::String>("message"),
    json::field<&ChainEvent::data, json::Optional<json::Free>>("data"),
    json::field<&ChainEvent::prev_hash, json::Optional<json::String>>("prev_hash"),
    json::field<&ChainEvent::hash, json::String>("hash"),
    json::field<&ChainEvent::signature, json::Optional<json::String>>("signature"),
};
// The record pairs a type name with the field table; the three functions below all go through this
// one record, so writing and reading cannot disagree on keys.
constexpr json::Record<ChainEvent> chain_event_record{"struct ChainEvent", chain_event_fields};

}  // namespace

std::string chain_events_to_json_pretty(const std::vector<ChainEvent>& events) {
    return json::list_to_text(chain_event_record, events, json::Style::Pretty);
}

std::string chain_event_to_json_pretty(const ChainEvent& event) {
    return json::record_to_text(chain_event_record, event, json::Style::Pretty);
}

Result<std::vector<ChainEvent>> chain_events_from_json(std::string_view text) {
    auto events = json::list_from_text(text, chain_event_record);
    // Reader errors are turned into AppError only at this boundary, so callers see the core's one
    // error type.
    if (!events) return fail(events.error().to_app_error());
    return std::move(*events);
}

}  // namespace oh
