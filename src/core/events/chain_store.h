// The one copy of the event chain that the run keeps between commands: the
// exact bytes of event_chain.json as this program last wrote them, with where
// each event's object lies, and nothing else (no parsed events). A command
// loads the whole chain; a load whose file holds exactly the kept bytes takes
// the kept places, reads only the events it is asked for, and keeps the bytes
// it has just read in place of the kept ones, so at no time after a load are
// there two copies. The file is still read and compared in full, so an edit
// while the program runs is read as any edit is.
//
// The text is taken, not shared: a second reader at the same moment reads the
// file itself and parses it. Safe to use from several threads.
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "core/events/chain_text.h"

namespace oh {

class ChainStore {
public:
    // The kept text when `bytes` are exactly it, holding `bytes` (moved from)
    // in place of its own copy; it is no longer kept then. Otherwise nothing,
    // and `bytes` stay the caller's.
    std::optional<ChainText> take_if_same(std::string& bytes);

    // Keeps `text` (this program's own, see ChainText::written) in place of
    // what was kept.
    void keep(ChainText text);

    // The bytes kept now (0 when none): what the run holds of the chain.
    size_t kept_bytes() const;

private:
    mutable std::mutex mutex_;
    std::optional<ChainText> kept_;
};

}  // namespace oh
