// Loading and appending. The chain is read whole and written whole; between
// operations the run keeps only its bytes (the store), and an operation reads
// from them only the events it needs. No lock of its own.
#include "core/events/event_chain.h"

#include <sys/stat.h>

#include <algorithm>

#include "core/crypto/random.h"
#include "core/crypto/signing_key.h"
#include "core/io/atomic_file.h"
#include "core/text/clock.h"
#include "core/text/utf8.h"

namespace oh {
namespace {

// A byte that is not UTF-8 would make the whole file unreadable at the next
// load, and with it every event before it; such bytes become U+FFFD before the
// event is hashed, so the stored event is exactly the hashed one.
void make_valid_utf8(std::string& text) {
    if (!utf8::is_valid(text)) text = utf8::to_valid_lossy(text);
}

void make_valid_utf8(nlohmann::json& value) {
    if (value.is_string()) {
        make_valid_utf8(value.get_ref<std::string&>());
    } else if (value.is_array()) {
        for (auto& element : value) make_valid_utf8(element);
    } else if (value.is_object()) {
        bool keys_valid = true;
        for (auto& [key, member] : value.items()) {
            keys_valid = keys_valid && utf8::is_valid(key);
            make_valid_utf8(member);
        }
        if (keys_valid) return;
        nlohmann::json rebuilt = nlohmann::json::object();
        for (auto& [key, member] : value.items()) rebuilt[utf8::to_valid_lossy(key)] = std::move(member);
        value = std::move(rebuilt);
    }
}

}  // namespace

EventChain::EventChain(std::filesystem::path file_path, uint64_t max_events, std::vector<ChainEvent> events)
    : events_(std::move(events)), file_path_(std::move(file_path)), max_events_(max_events) {}

Result<EventChain> EventChain::load(const std::filesystem::path& data_dir, uint64_t max_events,
                                    ChainStore* store) {
    std::filesystem::path file_path = data_dir / file_name;

    // A chain that was never written is empty; loading creates nothing.
    struct stat metadata {};
    if (::stat(file_path.c_str(), &metadata) != 0) return EventChain(std::move(file_path), max_events);

    // Bytes that are exactly the ones the run kept were valid UTF-8 when they
    // were kept; only other bytes need the check.
    Result<std::string> text = read_file(file_path);
    if (!text) return fail(text.error());
    if (store) {
        if (std::optional<ChainText> kept = store->take_if_same(*text)) {
            EventChain chain(std::move(file_path), max_events);
            chain.events_.reset();
            chain.text_ = std::move(*kept);
            chain.text_in_file_ = true;
            chain.found_on_disk_ = true;
            return chain;
        }
    }
    if (!utf8::is_valid(*text)) return fail(AppError::io("stream did not contain valid UTF-8"));
    Result<std::vector<ChainEvent>> events = chain_events_from_json(*text);
    if (!events) return fail(events.error());
    EventChain chain(std::move(file_path), max_events, std::move(*events));
    chain.text_ = ChainText::as_read(std::move(*text));
    chain.text_in_file_ = true;
    chain.found_on_disk_ = true;
    return chain;
}

size_t EventChain::size() const { return events_ ? events_->size() : text_.count(); }

void EventChain::parse_all() const {
    if (events_) return;
    // The text is this program's own, written and read back by it: it reads.
    Result<std::vector<ChainEvent>> events = chain_events_from_json(text_.text());
    events_ = events ? std::move(*events) : std::vector<ChainEvent>{};
}

const std::vector<ChainEvent>& EventChain::events() const {
    parse_all();
    return *events_;
}

ChainEvent EventChain::event_at(size_t index) const {
    if (events_) return events_->at(index);
    std::string one = "[";
    one += text_.event_text(index);
    one += "]";
    Result<std::vector<ChainEvent>> events = chain_events_from_json(one);
    if (events && events->size() == 1) return std::move(events->front());
    parse_all();
    return events_->at(index);
}

void EventChain::visit_newest(const std::function<bool(std::string_view event_text)>& worth_reading,
                              const std::function<bool(const ChainEvent&)>& visit) const {
    if (events_ || !text_.written()) {
        const std::vector<ChainEvent>& all = events();
        for (auto event = all.rbegin(); event != all.rend(); ++event)
            if (!visit(*event)) return;
        return;
    }
    for (size_t index = text_.count(); index-- > 0;) {
        if (!worth_reading(text_.event_text(index))) continue;
        if (!visit(event_at(index))) return;
        if (events_) {  // that event could not be read alone, so all of them were
            for (size_t older = index; older-- > 0;)
                if (!visit((*events_)[older])) return;
            return;
        }
    }
}

std::string EventChain::kind_member(EventType type) {
    return "\"event_type\": \"" + std::string(json_name(type)) + "\"";
}

std::vector<ChainEvent> EventChain::newest(size_t count) const {
    std::vector<ChainEvent> newest;
    const size_t length = size();
    for (size_t index = length; index-- > 0 && newest.size() < count;) newest.push_back(event_at(index));
    return newest;
}

ChainView EventChain::view() const {
    ChainView view;
    view.count = size();
    if (view.count == 0) return view;
    view.newest = KnownEvent::of(event_at(view.count - 1));
    view.oldest = view.count == 1 ? view.newest : KnownEvent::of(event_at(0));
    return view;
}

Result<ChainEvent> EventChain::add_event(EventType event_type, Severity severity, std::string message,
                                         std::optional<nlohmann::json> data, const SigningKey* signing_key,
                                         Clock& clock) {
    std::vector<NewEvent> one;
    one.push_back(NewEvent{event_type, severity, std::move(message), std::move(data)});
    auto added = add_events(std::move(one), signing_key, clock);
    if (!added) return fail(std::move(added.error()));
    return std::move(added->front());
}

Result<std::vector<ChainEvent>> EventChain::add_events(std::vector<NewEvent> new_events,
                                                       const SigningKey* signing_key, Clock& clock) {
    std::vector<ChainEvent> appended;
    if (new_events.empty()) return appended;
    size_t live = size();
    std::optional<std::string> last_hash;
    if (live > 0) last_hash = event_at(live - 1).hash;
    // The stored events keep their bytes; only the new ones are written out.
    const bool in_place = text_.holds(live);
    if (!in_place) parse_all();

    for (NewEvent& added : new_events) {
        ChainEvent event;
        event.prev_hash = last_hash;
        event.id = uuid_v4();
        event.timestamp = clock.now();
        event.sequence = live;
        event.event_type = added.event_type;
        event.severity = added.severity;
        event.message = std::move(added.message);
        make_valid_utf8(event.message);
        // A JSON null is never stored as data: it would read back as absent and
        // then hash differently.
        if (added.data && !added.data->is_null()) {
            event.data = std::move(added.data);
            make_valid_utf8(*event.data);
        }
        event.hash = event.compute_hash();
        if (signing_key != nullptr) event.signature = signing_key->sign_base64(event.hash);

        // Trimmed after each event, as that many appends one by one would.
        const size_t dropped = live + 1 > max_events_ ? live + 1 - static_cast<size_t>(max_events_) : 0;
        const bool self_dropped = dropped > live;
        if (in_place) text_.append(std::min(dropped, live), self_dropped ? nullptr : &event);
        if (events_) {
            events_->push_back(event);
            events_->erase(events_->begin(), events_->begin() + static_cast<std::ptrdiff_t>(dropped));
        }
        live = live + 1 - dropped;
        last_hash = live > 0 ? std::optional<std::string>(event.hash) : std::nullopt;
        appended.push_back(std::move(event));
    }
    if (!in_place) text_ = ChainText::of_events(*events_);

    // Written through a temporary file and renamed, so a crash mid-write
    // leaves the previous chain instead of a truncated one.
    Result<void> written = write_file_atomic(file_path_, text_.text());
    text_in_file_ = written.has_value();
    if (!written) return fail(written.error());
    // After the chain: a crash in between leaves the chain ahead of its view,
    // which a start tells from a cut (see chain_watch.h).
    (void)write_chain_view(file_path_.parent_path(), view(), signing_key);
    return appended;
}

void EventChain::keep_in(ChainStore& store) && {
    if (!text_in_file_ || !text_.written()) return;
    store.keep(std::move(text_));
}

}  // namespace oh
