// The event chain: the audit trail in event_chain.json, loaded whole for one
// operation, appended to (every append rewrites the whole file, the stored
// events with the bytes they were read as, and then the kept view beside it,
// chain_view.h) and dropped. Between operations the run keeps at most the
// file's bytes (chain_store.h): a load that finds the file holding exactly
// those reads an event only when it is asked for; any other load reads them
// all. It has no lock of its own: callers hold the application-state lock
// around load, appends and drop.
//
//   auto chain = EventChain::load(data_dir, settings.max_event_history, &store);
//   auto event = chain->add_event(EventType::PathAdded, Severity::Info, msg, data, key, clock);
//   ChainVerification check = chain->verify(key);
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "core/events/chain_event.h"
#include "core/events/chain_store.h"
#include "core/events/chain_text.h"
#include "core/events/chain_view.h"
#include "core/events/chain_views.h"
#include "core/events/event_kinds.h"

namespace oh {

class Clock;
class SigningKey;

// An event to append: what the caller chooses; the chain adds the rest.
struct NewEvent {
    EventType event_type = EventType::Info;
    Severity severity = Severity::Info;
    std::string message;
    std::optional<nlohmann::json> data;
};

class EventChain {
public:
    static constexpr const char* file_name = "event_chain.json";

    // Reads <data_dir>/event_chain.json. A missing file is an empty chain (and
    // nothing is created). Io when the file cannot be read or is not UTF-8,
    // Serialization when its JSON is refused. No hash, link or signature is
    // checked here. With a store, a file that holds exactly the bytes kept
    // there takes them over (see above).
    static Result<EventChain> load(const std::filesystem::path& data_dir, uint64_t max_events,
                                   ChainStore* store = nullptr);

    // A chain in memory for the given file (nothing is read or written).
    EventChain(std::filesystem::path file_path, uint64_t max_events, std::vector<ChainEvent> events = {});

    // Appends the events in order, each linked to the one before and stamped
    // with the clock's time, signed when a key is given, trims the oldest
    // beyond max_events, and rewrites the file atomically once, so that either
    // all of them are in the file or none; then writes the kept view. Returns
    // the appended events, even those trimming dropped. On a failed write of
    // the chain the events stay in events() and the error is returned; a
    // failed write of the view is not a failure (the next start finds the chain
    // ahead of its view, which is what an interrupted append leaves too).
    Result<std::vector<ChainEvent>> add_events(std::vector<NewEvent> events, const SigningKey* signing_key,
                                               Clock& clock);
    // The same for one event.
    Result<ChainEvent> add_event(EventType event_type, Severity severity, std::string message,
                                 std::optional<nlohmann::json> data, const SigningKey* signing_key,
                                 Clock& clock);

    // Recomputes every hash and checks every link; with a key, also checks
    // every event's signature against the key's public half (a missing one
    // fails too). A first event that carries a prev_hash passes as what
    // trimming leaves, unless its sequence is 0: the chain alone can't tell a
    // trimmed head from a cut one (the kept view can). Never fails: each
    // damaged event gets one message, "Event <id> (seq <n>): ...".
    ChainVerification verify(const SigningKey* signing_key = nullptr) const;

    ChainStats stats() const;

    size_t size() const;
    bool empty() const { return size() == 0; }
    // One event, read alone when the others have not been read.
    ChainEvent event_at(size_t index) const;
    // Every event, oldest first; read on the first call.
    const std::vector<ChainEvent>& events() const;
    // Events newest first, until `visit` answers false. Over this program's
    // own text, an event whose text `worth_reading` turns down is passed over
    // unread, so a command that looks for a few events never holds the whole
    // chain parsed; otherwise every event is visited. `visit` still checks
    // what it is given: the text test may let others through.
    void visit_newest(const std::function<bool(std::string_view event_text)>& worth_reading,
                      const std::function<bool(const ChainEvent&)>& visit) const;
    // The member by which an event's text names its kind, as the writer puts
    // it, for a `worth_reading` test.
    static std::string kind_member(EventType type);
    // The `count` newest events, newest first.
    std::vector<ChainEvent> newest(size_t count) const;
    // The newest and oldest event and the count, as the kept view names them.
    ChainView view() const;

    const std::filesystem::path& file_path() const { return file_path_; }
    uint64_t max_events() const { return max_events_; }
    // Whether load found the file (an empty chain may be a missing file or "[]").
    bool found_on_disk() const { return found_on_disk_; }

    // Hands the file's bytes to `store` for the next load; nothing when the
    // file is not known to hold exactly this program's text of the events.
    void keep_in(ChainStore& store) &&;

private:
    void parse_all() const;

    ChainText text_;  // the file's text, or this program's text of the events
    // Whether the file holds text_ (a failed write leaves the file behind it).
    bool text_in_file_ = false;
    // Read or built; absent while text_ is this program's own and nothing has
    // asked for every event yet.
    mutable std::optional<std::vector<ChainEvent>> events_;
    std::filesystem::path file_path_;
    uint64_t max_events_ = 0;
    bool found_on_disk_ = false;
};

}  // namespace oh
