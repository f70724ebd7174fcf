/*
 * Keeps a chain's pretty JSON array together with the byte range of each event's object, so
 * appends and trims edit the string instead of serialising every event again. of_events starts
 * from "[]" and appends each event in turn. as_read keeps foreign bytes with no ranges, so holds()
 * stays false until the chain is written whole. append cuts whole objects from the front, then
 * strips the close, adds a separator, the new object and its range, and closes again.
 */
#include "core/events/chain_text.h"

#include <string_view>

#include "core/json/writer.h"

namespace oh {
namespace {

// An event's object one level down, inside the chain's array.
void append_nested(std::string& out, const ChainEvent& event) {
    json::append_nested_pretty(out, chain_event_to_json_pretty(event), "  ");
}

// Layout with two events: "[\n  A,\n  B\n]"; with none: "[]".
constexpr std::string_view kOpen = "[";
constexpr std::string_view kFirstSeparator = "\n  ";
constexpr std::string_view kSeparator = ",\n  ";
constexpr std::string_view kClose = "\n]";
constexpr std::string_view kEmpty = "[]";

}  // namespace

ChainText ChainText::of_events(const std::vector<ChainEvent>& events) {
    ChainText written;
    written.written_ = true;
    // Starting from "[]" lets append's empty-chain branch cut back to "[" alone.
    written.text_ = kEmpty;
    for (const ChainEvent& event : events) written.append(0, &event);
    return written;
}

ChainText ChainText::as_read(std::string bytes) {
    ChainText read;
    read.text_ = std::move(bytes);
    return read;
}

std::string_view ChainText::event_text(size_t index) const {
    const Place& place = places_.at(index);
    // at() throws for an index past the last event; the view points into text_ and is invalid
    // after the next append.
    return std::string_view(text_).substr(place.begin, place.end - place.begin);
}

void ChainText::append(size_t dropped, const ChainEvent* added) {
    if (dropped > 0) {
        // "[" and the first separator stay; the objects before the first kept one go.
        const size_t keep_from =
            dropped < places_.size() ? places_[dropped].begin : text_.size() - kClose.size();
        // Example with "[\n  A,\n  B\n]" and dropped 1: cut_from is 4 and keep_from is B's begin,
        // so "A,\n  " goes and "[\n  B\n]" is left.
        const size_t cut_from = kOpen.size() + kFirstSeparator.size();
        text_.erase(cut_from, keep_from - cut_from);
        places_.erase(places_.begin(), places_.begin() + static_cast<std::ptrdiff_t>(dropped));
        for (Place& place : places_) {
            // Every kept range moves back by exactly the erased length.
            place.begin -= keep_from - cut_from;
            place.end -= keep_from - cut_from;
        }
        // Dropping every event leaves "[\n  \n]", which is not the empty form, so it is reset.
        if (places_.empty()) text_ = kEmpty;
    }
    if (!added) return;
    // Off comes the closing bracket (with its line break when there are events).
    text_.resize(places_.empty() ? kOpen.size() : text_.size() - kClose.size());
    text_ += places_.empty() ? kFirstSeparator : kSeparator;
    const size_t begin = text_.size();
    append_nested(text_, *added);
    // The range covers the object alone, without separator or close.
    places_.push_back({begin, text_.size()});
    text_ += kClose;
}

}  // namespace oh
