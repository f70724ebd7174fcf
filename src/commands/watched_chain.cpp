#include "commands/watched_chain.h"

namespace oh {

namespace {

std::string recording_message(const ChainFinding& finding) {
    const std::string sequence = std::to_string(finding.last_known.sequence);
    if (finding.kind == ChainFinding::Kind::Cut)
        return "Event chain cut: " + cut_text(finding);
    return "Event chain changed: event " + finding.last_known.id + " (seq " + sequence +
           ") written in this session was changed";
}

nlohmann::json recording_data(const ChainFinding& finding) {
    nlohmann::json data = {
        {"chain", finding.kind == ChainFinding::Kind::Cut ? "cut" : "changed"},
        {"last_known_hash", finding.last_known.hash},
        {"last_known_id", finding.last_known.id},
        {"last_known_sequence", finding.last_known.sequence},
    };
    if (finding.kind == ChainFinding::Kind::Cut) data["missing_events"] = finding.missing_events;
    return data;
}

}  // namespace

Result<WatchedChain> WatchedChain::load(const AppState& state, ChainWatch& watch) {
    auto chain = EventChain::load(state.data_dir, state.settings.max_event_history, &watch.last_held());
    if (!chain) return fail(std::move(chain.error()));
    watch.check(chain->events());
    return WatchedChain(std::move(*chain), watch, state.signing_key.get());
}

WatchedChain::~WatchedChain() {
    if (watch_) std::move(chain_).keep_in(watch_->last_held());
}

Result<ChainEvent> WatchedChain::append(EventType type, Severity severity, std::string message,
                                        std::optional<nlohmann::json> data, Clock& clock) {
    for (const ChainFinding& finding : watch_->unrecorded()) {
        auto recorded = append_and_note(EventType::SecurityAlert, Severity::Critical,
                                        recording_message(finding), recording_data(finding), clock);
        if (!recorded) return recorded;
        watch_->recorded(finding);
    }
    return append_and_note(type, severity, std::move(message), std::move(data), clock);
}

Result<ChainEvent> WatchedChain::append_and_note(EventType type, Severity severity, std::string message,
                                                 std::optional<nlohmann::json> data, Clock& clock) {
    auto event = chain_.add_event(type, severity, std::move(message), std::move(data), key_, clock);
    // A failed write leaves the file as it was, so what the run knows stays.
    if (event) watch_->saw(chain_.events());
    return event;
}

ChainVerification WatchedChain::verify() {
    ChainVerification verification = chain_.verify(key_);
    for (const ChainFinding& finding : watch_->findings()) {
        verification.errors.push_back(finding.message());
        verification.valid = false;
    }
    watch_->saw(chain_.events());
    return verification;
}

}  // namespace oh
