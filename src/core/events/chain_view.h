// The chain's kept view: what the program last wrote of event_chain.json (the
// newest and the oldest event's id, sequence and hash, and the count), kept
// outside the chain in event_chain_view.json and written with every write of
// it. Links and hashes can't show events cut off either end of a chain, nor a
// whole file replaced by a shorter one; compared with this at start, a cut made
// while the program was stopped, or while it ran and was then closed, is found.
//
// The view is signed with the signing key over a text that frames every member,
// so an edit of it fails its check as an edit of an event does. Without a key
// the chain's events are unsigned too, and so is the view: it then guards
// against accidents and crashes only, as the chain itself does.
//
//   ChainView view = ChainView::of(chain);
//   write_chain_view(data_dir, view, key);
//   KeptView kept = read_chain_view(data_dir, key);
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/error.h"
#include "core/events/chain_event.h"

namespace oh {

class SigningKey;

// One event as a view names it.
struct KnownEvent {
    std::string id;
    uint64_t sequence = 0;
    std::string hash;

    static KnownEvent of(const ChainEvent& event) { return {event.id, event.sequence, event.hash}; }
    friend bool operator==(const KnownEvent&, const KnownEvent&) = default;
};

struct ChainView {
    static constexpr const char* file_name = "event_chain_view.json";

    uint64_t count = 0;
    std::optional<KnownEvent> newest;  // both absent exactly when count is 0
    std::optional<KnownEvent> oldest;

    // The text the signature covers: every member, each framed by its length.
    std::string signed_text() const;

    friend bool operator==(const ChainView&, const ChainView&) = default;
};

// What a start finds of the kept view.
struct KeptView {
    enum class Status { Missing, Unreadable, Read };
    Status status = Status::Missing;
    ChainView view;     // Read only
    std::string error;  // Unreadable: why ("invalid signature", the reader's text)
};

// Replaces event_chain_view.json atomically (the data files' writer); signed
// when a key is given. Io as the write fails.
Result<void> write_chain_view(const std::filesystem::path& data_dir, const ChainView& view,
                              const SigningKey* signing_key);

// Reads event_chain_view.json. With a key, a view whose signature is absent or
// fails is Unreadable; without one, the signature is not looked at.
KeptView read_chain_view(const std::filesystem::path& data_dir, const SigningKey* signing_key);

}  // namespace oh
