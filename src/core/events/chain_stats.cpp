#include "core/events/event_chain.h"

namespace oh {

ChainStats EventChain::stats() const {
    ChainStats stats;
    stats.total_events = events_.size();
    if (!events_.empty()) {
        stats.first_event_time = events_.front().timestamp;
        stats.last_event_time = events_.back().timestamp;
    }
    for (const ChainEvent& event : events_) {
        ++stats.event_counts[std::string(debug_name(event.event_type))];
    }
    return stats;
}

}  // namespace oh
