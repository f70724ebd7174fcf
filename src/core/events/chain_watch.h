// What one run of the program knows of its event chain between loads: the
// newest event it appended or verified (id, sequence, hash) and how many events
// the file held then, as a client of an append-only log keeps the last head it
// saw. Links and hashes can't show that events were cut off the end of a chain,
// nor that the whole file was replaced by a shorter one; checked against this
// at every load, such a cut made while the program runs is found. Events gone
// from the head are no finding: trimming removes them the same way.
//
// A finding is kept for the rest of the run, whatever is appended after it,
// and stays "unrecorded" until the caller has written an event about it into
// the chain (so that it survives a restart). Nothing here can see events cut
// while the program was not running.
//
// Safe to call from several readers at once: commands that hold the state lock
// shared check their loads too.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/events/chain_cache.h"
#include "core/events/chain_event.h"

namespace oh {

struct KnownEvent {
    std::string id;
    uint64_t sequence = 0;
    std::string hash;

    friend bool operator==(const KnownEvent&, const KnownEvent&) = default;
};

struct ChainFinding;
// The text of a cut, also used in the event that records it.
std::string cut_text(const ChainFinding& finding);

struct ChainFinding {
    enum class Kind {
        Cut,      // the known event is gone from the chain
        Changed,  // an event with its id is there, with another sequence or hash
    };
    Kind kind = Kind::Cut;
    KnownEvent last_known;
    // Cut: how many events are gone, as far as the run can tell (from the
    // length the chain had when the run last saw it; at least one).
    uint64_t missing_events = 0;

    // The verification's text: "<n> events up to #<seq> written in this
    // session are missing" ("1 event ... is missing") or "Event <id> (seq <n>)
    // written in this session was changed".
    std::string message() const;

    friend bool operator==(const ChainFinding&, const ChainFinding&) = default;
};

class ChainWatch {
public:
    // Compares a loaded chain with what the run saw last and keeps a new
    // finding. Nothing to compare before the run has seen the chain, or when
    // the history limit keeps no event.
    void check(const std::vector<ChainEvent>& events);

    // The chain as an append left it, or as a verification saw it: its newest
    // event is what the run knows from now on.
    void saw(const std::vector<ChainEvent>& events);

    // Every finding of this run, in the order found.
    std::vector<ChainFinding> findings() const;
    bool intact() const;

    // The findings no event records yet, in the order found; recorded() marks one.
    std::vector<ChainFinding> unrecorded() const;
    void recorded(const ChainFinding& finding);

    // The chain as the run last held it, for the next load (chain_cache.h).
    ChainCache& last_held() { return last_held_; }

private:
    struct Kept {
        ChainFinding finding;
        bool recorded = false;
    };

    mutable std::mutex mutex_;
    std::optional<KnownEvent> newest_;
    uint64_t known_length_ = 0;
    std::vector<Kept> findings_;
    ChainCache last_held_;
};

}  // namespace oh
