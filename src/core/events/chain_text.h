// event_chain.json's text as this program writes it, kept beside the events it
// holds. Every append rewrites the whole file, and alerts that name their files
// make events large: serialising every event again for every append would cost
// the chain's whole size in work, several times per scan. Once the text of a
// chain is known, an append writes out only the new event and adds it in place,
// and trimming drops the oldest objects from the front, so the stored events
// keep the bytes they were written as: the same bytes a whole rewrite gives.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/events/chain_event.h"

namespace oh {

class ChainText {
public:
    // No text known: the chain must be written whole (of_events).
    ChainText() = default;

    // The pretty text of `events`, the same as chain_events_to_json_pretty.
    static ChainText of_events(const std::vector<ChainEvent>& events);

    // A file's bytes as they were read: they may hold another layout, or keys
    // that no event keeps, so the first append writes the chain whole.
    static ChainText as_read(std::string bytes);

    // Whether this is this program's own text of a chain of exactly `count`
    // events, so that append() can go on from it.
    bool holds(size_t count) const { return written_ && places_.size() == count; }

    // Drops the `dropped` oldest events, then writes `added` after the rest
    // (null: nothing is added). Needs holds() of at least `dropped` events.
    void append(size_t dropped, const ChainEvent* added);

    // The bytes, written or read; empty when unknown.
    const std::string& text() const { return text_; }

    // Whether this is this program's own text, with each event's place known.
    bool written() const { return written_; }
    size_t count() const { return places_.size(); }
    // The text of the `index`th event's object (written() only), to read one
    // event without reading the others.
    std::string_view event_text(size_t index) const;

    // Takes `same_bytes`, which hold exactly text(), in place of its own copy:
    // a load that has just read the file keeps one copy of it, not two.
    void adopt(std::string&& same_bytes) { text_ = std::move(same_bytes); }

private:
    struct Place {
        size_t begin = 0;
        size_t end = 0;
    };

    bool written_ = false;
    std::string text_;
    std::vector<Place> places_;  // one per event, oldest first
};

}  // namespace oh
