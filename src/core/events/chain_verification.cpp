// Verification walks the events in file order and gives each at most one
// message: the first check it fails. Links are compared with the previous
// event's stored hash, so one edited event is reported once, not twice.
#include <string>

#include "core/events/event_chain.h"
#include "core/crypto/signing_key.h"

namespace oh {
namespace {

std::string event_message(const ChainEvent& event, std::string_view problem) {
    std::string text = "Event ";
    text += event.id;
    text += " (seq ";
    text += std::to_string(event.sequence);
    text += "): ";
    text += problem;
    return text;
}

}  // namespace

ChainVerification EventChain::verify(const SigningKey* signing_key) const {
    const std::vector<ChainEvent>& events = this->events();
    ChainVerification result;
    result.total_events = events.size();

    for (std::size_t index = 0; index < events.size(); ++index) {
        const ChainEvent& event = events[index];
        std::string_view problem;
        if (event.compute_hash() != event.hash) {
            problem = "Hash verification failed";
        } else if (index == 0) {
            // Trimming keeps the first kept event's prev_hash, at whatever limit
            // it ran, and the limit may have been raised since; a head cut looks
            // the same. Only the very first event ever appended (sequence 0,
            // appended to an empty chain) can't have one.
            if (event.prev_hash && event.sequence == 0) problem = "Genesis event has prev_hash";
        } else if (!event.prev_hash || *event.prev_hash != events[index - 1].hash) {
            problem = "Chain link broken - prev_hash mismatch";
        }
        // Without the signature check anyone able to edit the file could
        // re-hash a forged chain; the key's public half makes that visible.
        if (problem.empty() && signing_key != nullptr &&
            !(event.signature && signing_key->verify_base64(event.hash, *event.signature))) {
            problem = "Signature verification failed";
        }

        if (problem.empty()) {
            ++result.verified_events;
            continue;
        }
        if (!result.first_invalid_sequence) result.first_invalid_sequence = event.sequence;
        result.errors.push_back(event_message(event, problem));
    }
    result.valid = result.errors.empty();
    return result;
}

}  // namespace oh
