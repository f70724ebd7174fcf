/*
 * Turns chain events into the summaries shown to the page, giving kind and severity as lower-case
 * summary names and only whether a signature is present, not the signature itself;
 * summarize_events keeps the given order.
 */
#include "core/events/chain_views.h"

namespace oh {

EventSummary EventSummary::from_event(const ChainEvent& event) {
    return EventSummary{
        .id = event.id,
        .sequence = event.sequence,
        .timestamp = event.timestamp,
        .event_type = std::string(summary_name(event.event_type)),
        .severity = std::string(summary_name(event.severity)),
        .message = event.message,
        .has_signature = event.signature.has_value(),
        .data = event.data,
    };
}

std::vector<EventSummary> summarize_events(std::span<const ChainEvent* const> events) {
    std::vector<EventSummary> summaries;
    summaries.reserve(events.size());
    for (const ChainEvent* event : events) summaries.push_back(EventSummary::from_event(*event));
    return summaries;
}

}  // namespace oh
