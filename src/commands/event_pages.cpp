/*
 * Pages a chain newest first by indexing backwards from its end and summarizing pointers into it.
 */
#include "commands/event_pages.h"

#include <algorithm>

namespace oh {

std::vector<EventSummary> newest_event_summaries(const std::vector<ChainEvent>& events, uint64_t offset,
                                                 uint64_t limit) {
    std::vector<const ChainEvent*> page;
    const uint64_t count = events.size();
    if (offset < count) {
        // With 10 events, offset 3 and limit 5: take is 5 and the indices run 6 down to 2; an
        // offset of 10 or more gives an empty page.
        const uint64_t take = std::min(limit, count - offset);
        page.reserve(take);
        for (uint64_t i = 0; i < take; ++i) page.push_back(&events[count - 1 - offset - i]);
    }
    return summarize_events(page);
}

}  // namespace oh
