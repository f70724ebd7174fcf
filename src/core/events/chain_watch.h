// What one run of the program knows of its event chain between loads: the
// chain's view as it last wrote or verified it (newest and oldest event, count;
// chain_view.h), as a client of an append-only log keeps the last head it saw.
// It starts from the kept view the last run left (start_from), so a cut made
// while the program was stopped is found at the first load, and every later
// load is checked against what this run wrote.
//
// A load that lost events at either end is a cut unless a trim of this
// program's explains it: only an append trims, and only past the history limit,
// so events gone from the oldest end while the chain is below the limit, or
// with no append after the view that would have trimmed them, are a cut. A
// chain ahead of the view (events after the known newest, as a crash between
// the chain's write and the view's leaves it) is no finding in itself.
//
// A finding is kept for the rest of the run, whatever is appended after it,
// and stays "unrecorded" until the caller has written an event about it into
// the chain (so that it survives a restart).
//
// Safe to call from several readers at once: commands that hold the state lock
// shared check their loads too.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/events/chain_view.h"

namespace oh {

class EventChain;

struct ChainFinding {
    enum class Kind {
        Cut,             // events are gone from either end of the chain
        Changed,         // a known event is there with another sequence or hash
        ViewMissing,     // at start: no kept view beside a chain that has events
        ViewUnreadable,  // at start: the kept view can't be read or its signature fails
    };
    enum class Ends { Newest, Oldest, Both };

    Kind kind = Kind::Cut;
    // Cut: the newest known event; Changed: the known event that changed.
    KnownEvent last_known;
    // Cut at the oldest end (Oldest, Both): the oldest known event.
    std::optional<KnownEvent> oldest_known;
    Ends ends = Ends::Newest;
    // Cut: how many events are gone, as far as the view can tell (at least one).
    uint64_t missing_events = 0;
    // Found against the view the last run kept, not one this run wrote.
    bool at_start = false;
    uint64_t chain_length = 0;  // View*: the events the chain holds
    std::string error;          // ViewUnreadable: why

    // The verification's text, e.g. "2 events up to #15 written in this session
    // are missing", "the oldest 3 events from #0 are missing", "Event <id> (seq
    // <n>) written in this session was changed", "Event chain view was missing
    // at start".
    std::string message() const;

    friend bool operator==(const ChainFinding&, const ChainFinding&) = default;
};

// "cut", "changed", "view_missing", "view_unreadable": the `chain` member of
// the event that records a finding.
std::string_view finding_kind_name(ChainFinding::Kind kind);

// What `known` says is gone from `chain` or changed in it, if anything (the
// rules above); `at_start` goes into the finding.
std::optional<ChainFinding> compare_with_view(const ChainView& known, const EventChain& chain, bool at_start);

class ChainWatch {
public:
    // The kept view the last run left, read at start before the first load.
    void start_from(const ChainView& kept);

    // A finding of the start itself (the kept view missing or unreadable).
    void found(ChainFinding finding);

    // Compares a loaded chain with the view the run knows and keeps a new
    // finding. Nothing to compare before the run knows a view of events.
    void check(const EventChain& chain);

    // The chain as an append left it, or as a verification saw it: its view is
    // what the run knows from now on.
    void saw(const EventChain& chain);

    // Every finding of this run, in the order found.
    std::vector<ChainFinding> findings() const;
    bool intact() const;

    // The findings no event records yet, in the order found; recorded() marks one.
    std::vector<ChainFinding> unrecorded() const;
    void recorded(const ChainFinding& finding);

    // What this start found and recorded right after app_start: "cut",
    // "changed", "missing", "empty", "view_missing", "view_unreadable", or
    // nothing. Set once by the start.
    void set_start_finding(std::string kind);
    std::optional<std::string> start_finding() const;

private:
    struct Kept {
        ChainFinding finding;
        bool recorded = false;
    };
    void keep(ChainFinding finding);

    mutable std::mutex mutex_;
    std::optional<ChainView> known_;
    bool known_from_start_ = false;
    std::vector<Kept> findings_;
    std::optional<std::string> start_finding_;
};

}  // namespace oh
