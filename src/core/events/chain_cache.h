// The chain as this run last held it: the events and the exact bytes of the
// file they were read from or written as. A command loads the whole chain, and
// most of that work is turning its text into events; a load whose file holds
// exactly the kept bytes takes the kept events instead, since the same bytes
// read as the same events. The file is still read and compared in full, so an
// edit while the program runs is read as any edit is.
//
// One chain is kept at a time, and it is taken, not shared: a second reader at
// the same moment reads the file itself. Safe to use from several threads.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/events/chain_event.h"
#include "core/events/chain_text.h"

namespace oh {

struct KeptChain {
    ChainText text;  // the file's content, as read or as written here
    std::vector<ChainEvent> events;
};

class ChainCache {
public:
    // The kept chain when `bytes` are exactly its file's content; it is no
    // longer kept then.
    std::optional<KeptChain> take_if_same(std::string_view bytes);

    // Keeps `chain` in place of what was kept.
    void keep(KeptChain chain);

private:
    std::mutex mutex_;
    std::optional<KeptChain> kept_;
};

}  // namespace oh
