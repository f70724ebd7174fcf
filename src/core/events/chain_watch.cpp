#include "core/events/chain_watch.h"

#include <algorithm>

namespace oh {

// "2 events up to #15": the known event is itself among those gone, so the
// text names it as the last of them, with how many went.
std::string cut_text(const ChainFinding& finding) {
    const uint64_t count = finding.missing_events;
    return std::to_string(count) + (count == 1 ? " event" : " events") + " up to #" +
           std::to_string(finding.last_known.sequence) + " written in this session " +
           (count == 1 ? "is" : "are") + " missing";
}

std::string ChainFinding::message() const {
    const std::string sequence = std::to_string(last_known.sequence);
    if (kind == Kind::Cut) return cut_text(*this);
    return "Event " + last_known.id + " (seq " + sequence + ") written in this session was changed";
}

void ChainWatch::check(const std::vector<ChainEvent>& events) {
    std::lock_guard held(mutex_);
    if (!newest_) return;
    const KnownEvent& known = *newest_;

    std::optional<ChainFinding> found;
    // The known event is the newest the run wrote, so it is normally the last.
    const auto same_id = std::find_if(events.rbegin(), events.rend(),
                                      [&](const ChainEvent& event) { return event.id == known.id; });
    if (same_id == events.rend()) {
        const uint64_t left = events.size();
        found = ChainFinding{ChainFinding::Kind::Cut, known, known_length_ > left ? known_length_ - left : 1};
    } else if (same_id->sequence != known.sequence || same_id->hash != known.hash) {
        // An edit that left the stored hash alone fails that event's own hash
        // check; this is the one that rewrote it.
        found = ChainFinding{ChainFinding::Kind::Changed, known, 0};
    }
    if (!found) return;
    // Every load until the next append finds the same thing again.
    const bool known_already = std::any_of(findings_.begin(), findings_.end(), [&](const Kept& kept) {
        return kept.finding.kind == found->kind && kept.finding.last_known == found->last_known;
    });
    if (!known_already) findings_.push_back(Kept{std::move(*found), false});
}

void ChainWatch::saw(const std::vector<ChainEvent>& events) {
    std::lock_guard held(mutex_);
    known_length_ = events.size();
    if (events.empty()) {
        newest_.reset();
        return;
    }
    const ChainEvent& newest = events.back();
    newest_ = KnownEvent{newest.id, newest.sequence, newest.hash};
}

std::vector<ChainFinding> ChainWatch::findings() const {
    std::lock_guard held(mutex_);
    std::vector<ChainFinding> all;
    all.reserve(findings_.size());
    for (const Kept& kept : findings_) all.push_back(kept.finding);
    return all;
}

bool ChainWatch::intact() const {
    std::lock_guard held(mutex_);
    return findings_.empty();
}

std::vector<ChainFinding> ChainWatch::unrecorded() const {
    std::lock_guard held(mutex_);
    std::vector<ChainFinding> open;
    for (const Kept& kept : findings_)
        if (!kept.recorded) open.push_back(kept.finding);
    return open;
}

void ChainWatch::recorded(const ChainFinding& finding) {
    std::lock_guard held(mutex_);
    for (Kept& kept : findings_)
        if (kept.finding == finding) kept.recorded = true;
}

}  // namespace oh
