/*
 * Decides whether a loaded chain lost or changed events relative to a known view, and keeps the
 * findings for the run. compare_with_view does the comparison alone; ChainWatch holds under one
 * mutex the known view, whether it came from the last run, the findings with a recorded flag each,
 * and the start's finding name. start_from is called before the first check; saw replaces the
 * known view after an append or verification; check compares and keeps findings through keep,
 * which drops duplicates.
 */
#include "core/events/chain_watch.h"

#include <algorithm>

#include "core/events/event_chain.h"

namespace oh {
namespace {

// Example: 1 gives "1 event", 3 gives "3 events".
std::string events_text(uint64_t count) { return std::to_string(count) + (count == 1 ? " event" : " events"); }
std::string_view verb(uint64_t count) { return count == 1 ? "is" : "are"; }

}  // namespace

std::optional<ChainFinding> compare_with_view(const ChainView& known, const EventChain& chain, bool at_start) {
    // A view of no events has nothing that could be lost.
    if (known.count == 0 || !known.newest || !known.oldest) return std::nullopt;
    // The chain's own view equal to the known one means nothing moved.
    if (chain.view() == known) return std::nullopt;
    const KnownEvent& newest = *known.newest;
    const KnownEvent& oldest = *known.oldest;
    const std::vector<ChainEvent>& events = chain.events();
    const uint64_t length = events.size();

    ChainFinding finding;
    finding.at_start = at_start;
    finding.last_known = newest;
    // The known newest is normally the last event, or near it after a crash.
    const auto same_id = std::find_if(events.rbegin(), events.rend(),
                                      [&](const ChainEvent& event) { return event.id == newest.id; });
    // Searching from the back finds the known newest soonest, since it is usually last or near it.
    if (same_id != events.rend()) {
        if (KnownEvent::of(*same_id) != newest) {
            // An edit that left the stored hash alone fails that event's own
            // hash check; this is the one that rewrote it.
            finding.kind = ChainFinding::Kind::Changed;
            return finding;
        }
        // A reverse iterator at index i gives rend minus it equal to i+1: with 10 events and the
        // match at index 7, survivors is 8 and appended is 2.
        const uint64_t survivors = static_cast<uint64_t>(events.rend() - same_id);
        const uint64_t appended = length - survivors;
        // Exactly count survivors starting at the known oldest means only appends came after; more
        // survivors, or another front, means events before the known newest were altered, reported
        // by the oldest known.
        if (survivors >= known.count) {
            if (survivors == known.count && KnownEvent::of(events.front()) == oldest) return std::nullopt;
            finding.kind = ChainFinding::Kind::Changed;
            finding.last_known = oldest;
            return finding;
        }
        const uint64_t lost = known.count - survivors;
        // Appends of ours after the view, trimming exactly as many at the limit.
        const uint64_t limit = chain.max_events();
        // Example: count 100, limit 100, 3 appended, 97 survivors: lost is 3 and 100+3-100 is 3,
        // so our trim explains it; with no appends any loss is a cut.
        if (appended > 0 && known.count + appended > limit && known.count + appended - limit == lost)
            return std::nullopt;
        finding.kind = ChainFinding::Kind::Cut;
        finding.ends = ChainFinding::Ends::Oldest;
        finding.oldest_known = oldest;
        finding.missing_events = lost;
        return finding;
    }
    // The known newest is gone, so the newest end was cut.
    finding.kind = ChainFinding::Kind::Cut;
    if (events.empty() || events.front().id == oldest.id) {
        // Front still the known oldest: only the newest end; example count 10, length 7 gives 3,
        // and a chain not shorter counts as 1 missing.
        finding.missing_events = known.count > length ? known.count - length : 1;
    } else {
        // Both ends differ, so at least 2 are gone.
        finding.ends = ChainFinding::Ends::Both;
        finding.oldest_known = oldest;
        finding.missing_events = known.count > length ? known.count - length : 2;
    }
    return finding;
}

std::string ChainFinding::message() const {
    const uint64_t count = missing_events;
    switch (kind) {
        case Kind::Cut:
            if (ends == Ends::Newest)
                return events_text(count) + " up to #" + std::to_string(last_known.sequence) + " written " +
                       (at_start ? "before this start " : "in this session ") + std::string(verb(count)) +
                       " missing";
            // The Oldest and Both texts read oldest_known, which compare_with_view sets for
            // exactly those ends.
            if (ends == Ends::Oldest)
                return "the oldest " + events_text(count) + " from #" + std::to_string(oldest_known->sequence) +
                       " " + std::string(verb(count)) + " missing";
            return events_text(count) + " from both ends, #" + std::to_string(oldest_known->sequence) +
                   " and #" + std::to_string(last_known.sequence) + " among them, are missing";
        case Kind::Changed:
            return "Event " + last_known.id + " (seq " + std::to_string(last_known.sequence) + ") written " +
                   (at_start ? "before this start" : "in this session") + " was changed";
        case Kind::ViewMissing:
            return "Event chain view was missing at start";
        case Kind::ViewUnreadable:
            return "Event chain view was unreadable at start: " + error;
    }
    // Reached only for a value outside the enum.
    return {};
}

std::string_view finding_kind_name(ChainFinding::Kind kind) {
    switch (kind) {
        case ChainFinding::Kind::Cut: return "cut";
        case ChainFinding::Kind::Changed: return "changed";
        case ChainFinding::Kind::ViewMissing: return "view_missing";
        case ChainFinding::Kind::ViewUnreadable: return "view_unreadable";
    }
    return "cut";
}

void ChainWatch::start_from(const ChainView& kept) {
    std::lock_guard held(mutex_);
    // known_from_start_ marks later findings at_start until saw replaces the view.
    known_ = kept;
    known_from_start_ = true;
}

void ChainWatch::found(ChainFinding finding) {
    std::lock_guard held(mutex_);
    keep(std::move(finding));
}

void ChainWatch::check(const EventChain& chain) {
    std::lock_guard held(mutex_);
    if (!known_) return;
    // Before any view is known there is nothing to compare.
    if (std::optional<ChainFinding> found = compare_with_view(*known_, chain, known_from_start_)) keep(std::move(*found));
}

// Runs with mutex_ held by its caller; it takes no lock itself.
void ChainWatch::keep(ChainFinding finding) {
    // Every load until the next append finds the same thing again.
    const bool known_already = std::any_of(findings_.begin(), findings_.end(),
                                           [&](const Kept& kept) { return kept.finding == finding; });
    // New findings start unrecorded.
    if (!known_already) findings_.push_back(Kept{std::move(finding), false});
}

void ChainWatch::saw(const EventChain& chain) {
    // view() may read events out of the chain's text; it runs before the lock, so mutex_ is held
    // only for the assignment.
    ChainView view = chain.view();
    std::lock_guard held(mutex_);
    known_ = std::move(view);
    // From here findings are against this run's own writes.
    known_from_start_ = false;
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
    // Intact means nothing was found at all, recorded or not.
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

void ChainWatch::set_start_finding(std::string kind) {
    std::lock_guard held(mutex_);
    // Each call overwrites what an earlier call set.
    start_finding_ = std::move(kind);
}

std::optional<std::string> ChainWatch::start_finding() const {
    std::lock_guard held(mutex_);
    return start_finding_;
}

}  // namespace oh
