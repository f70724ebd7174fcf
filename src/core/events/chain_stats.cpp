/*
 * Counts events per kind under each kind's debug name and takes the first and last times from the
 * front and back events; for an empty chain those two are not assigned.
 */
#include "core/events/event_chain.h"

namespace oh {

ChainStats EventChain::stats() const {
    const std::vector<ChainEvent>& events = this->events();
    ChainStats stats;
    stats.total_events = events.size();
    if (!events.empty()) {
        stats.first_event_time = events.front().timestamp;
        stats.last_event_time = events.back().timestamp;
    }
    for (const ChainEvent& event : events) {
        ++stats.event_counts[std::string(debug_name(event.event_type))];
    }
    return stats;
}

}  // namespace oh
