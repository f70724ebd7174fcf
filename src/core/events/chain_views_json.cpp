// Compact JSON of the views: every member written, absent ones as null.
#include "core/events/chain_views.h"
#include "core/json/writer.h"

namespace oh {
namespace {

// Absent times are written as null so that the key is always there.
void write_optional_time(json::JsonWriter& out, const std::optional<DateTime>& time) {
    if (time) {
        out.date_time(*time);
    } else {
        out.null();
    }
}

// Shared by to_json and list_to_json, so one summary and a list element have the same members in
// the same order.
void write_summary(json::JsonWriter& out, const EventSummary& summary) {
    out.begin_object()
        .key("id").string(summary.id)
        .key("sequence").unsigned_integer(summary.sequence)
        .key("timestamp").date_time(summary.timestamp)
        .key("event_type").string(summary.event_type)
        .key("severity").string(summary.severity)
        .key("message").string(summary.message)
        .key("has_signature").boolean(summary.has_signature)
        .key("data");
    // The stored data goes out as its JSON value; an absent one is null.
    if (summary.data) {
        out.value(*summary.data);
    } else {
        out.null();
    }
    out.end_object();
}

}  // namespace

std::string ChainVerification::to_json() const {
    json::JsonWriter out(json::Style::Compact);
    out.begin_object()
        .key("valid").boolean(valid)
        .key("total_events").unsigned_integer(total_events)
        .key("verified_events").unsigned_integer(verified_events)
        .key("first_invalid_sequence");
    // Null when every event passed.
    if (first_invalid_sequence) {
        out.unsigned_integer(*first_invalid_sequence);
    } else {
        out.null();
    }
    out.key("errors").begin_array();
    // Errors keep the file order verify gave them.
    for (const std::string& error : errors) out.string(error);
    out.end_array().end_object();
    return out.take();
}

std::string ChainStats::to_json() const {
    json::JsonWriter out(json::Style::Compact);
    // Each call builds a fresh compact writer; take() hands back its text.
    out.begin_object().key("total_events").unsigned_integer(total_events).key("first_event_time");
    write_optional_time(out, first_event_time);
    out.key("last_event_time");
    write_optional_time(out, last_event_time);
    // Readers may not rely on the order of the counts; writing them in the
    // kinds' order keeps replies stable from one call to the next.
    out.key("event_counts").begin_object();
    // Counts are looked up by each kind's debug_name; a map key that matches no kind's name is not
    // written.
    for (EventType type : all_event_types) {
        auto found = event_counts.find(std::string(debug_name(type)));
        // The key written is the map's own string, equal to that debug_name.
        if (found != event_counts.end()) out.key(found->first).unsigned_integer(found->second);
    }
    out.end_object().end_object();
    return out.take();
}

std::string EventSummary::to_json() const {
    json::JsonWriter out(json::Style::Compact);
    write_summary(out, *this);
    return out.take();
}

std::string EventSummary::list_to_json(const std::vector<EventSummary>& list) {
    json::JsonWriter out(json::Style::Compact);
    out.begin_array();
    // Each summary becomes one array element; an empty list gives "[]".
    for (const EventSummary& summary : list) write_summary(out, summary);
    out.end_array();
    return out.take();
}

}  // namespace oh
