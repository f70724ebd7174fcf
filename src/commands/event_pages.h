// One page of a chain's events, newest first: skip `offset` of the newest,
// keep at most `limit` of the next ones.
#pragma once

#include <cstdint>
#include <vector>

#include "core/events/chain_event.h"
#include "core/events/chain_views.h"

namespace oh {

std::vector<EventSummary> newest_event_summaries(const std::vector<ChainEvent>& events, uint64_t offset,
                                                 uint64_t limit);

}  // namespace oh
