// Loading and appending. The chain is read whole and written whole: there is
// no in-memory copy between operations and no lock of its own.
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
                                    ChainCache* cache) {
    std::filesystem::path file_path = data_dir / file_name;

    // A chain that was never written is empty; loading creates nothing.
    struct stat metadata {};
    if (::stat(file_path.c_str(), &metadata) != 0) return EventChain(std::move(file_path), max_events);

    Result<std::string> text = read_text_file(file_path);
    if (!text) return fail(text.error());
    if (cache) {
        if (std::optional<KeptChain> kept = cache->take_if_same(*text)) {
            EventChain chain(std::move(file_path), max_events, std::move(kept->events));
            chain.text_ = std::move(kept->text);
            chain.found_on_disk_ = true;
            return chain;
        }
    }
    Result<std::vector<ChainEvent>> events = chain_events_from_json(*text);
    if (!events) return fail(events.error());
    EventChain chain(std::move(file_path), max_events, std::move(*events));
    chain.text_ = ChainText::as_read(std::move(*text));
    chain.found_on_disk_ = true;
    return chain;
}

Result<ChainEvent> EventChain::add_event(EventType event_type, Severity severity, std::string message,
                                         std::optional<nlohmann::json> data, const SigningKey* signing_key,
                                         Clock& clock) {
    ChainEvent event;
    if (!events_.empty()) event.prev_hash = events_.back().hash;
    event.id = uuid_v4();
    event.timestamp = clock.now();
    event.sequence = events_.size();
    event.event_type = event_type;
    event.severity = severity;
    event.message = std::move(message);
    make_valid_utf8(event.message);
    // A JSON null is never stored as data: it would read back as absent and
    // then hash differently.
    if (data && !data->is_null()) {
        event.data = std::move(data);
        make_valid_utf8(*event.data);
    }
    event.hash = event.compute_hash();
    if (signing_key != nullptr) event.signature = signing_key->sign_base64(event.hash);

    const size_t stored = events_.size();
    events_.push_back(event);
    size_t dropped = 0;
    if (events_.size() > max_events_) {
        dropped = events_.size() - static_cast<size_t>(max_events_);
        events_.erase(events_.begin(), events_.begin() + static_cast<std::ptrdiff_t>(dropped));
    }
    // The stored events keep their bytes; only the new one is written out.
    if (text_.holds(stored))
        text_.append(std::min(dropped, stored), dropped > stored ? nullptr : &event);
    else
        text_ = ChainText::of_events(events_);

    // Written through a temporary file and renamed, so a crash mid-write
    // leaves the previous chain instead of a truncated one.
    Result<void> written = write_file_atomic(file_path_, text_.text());
    if (!written) {
        text_ = ChainText();  // the file does not hold what events() does
        return fail(written.error());
    }
    return event;
}

void EventChain::keep_in(ChainCache& cache) && {
    if (text_.text().empty()) return;
    cache.keep(KeptChain{std::move(text_), std::move(events_)});
}

}  // namespace oh
