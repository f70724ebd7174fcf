#include "commands/startup_state.h"

#include "commands/shared_state.h"
#include "core/crypto/random.h"
#include "core/events/event_chain.h"

namespace oh {

std::expected<std::shared_ptr<SharedState>, int> start_app_state(std::ostream& diagnostics) {
    // A random source that fails (a new signing key needs one) is as fatal as a
    // load that fails, and must end the same way rather than abort the process.
    Result<AppState> loaded = fail(AppError::io(""));
    try {
        loaded = AppState::load();
    } catch (const RandomSourceError& error) {
        diagnostics << "Failed to initialize app state: " << error.what() << '\n' << std::flush;
        return std::unexpected(kStartupFailureExitStatus);
    }
    if (!loaded) {
        diagnostics << "Failed to initialize app state: " << loaded.error().debug() << '\n' << std::flush;
        return std::unexpected(kStartupFailureExitStatus);
    }
    // Taken before the state is shared; the only event written outside a command.
    const std::filesystem::path data_dir = loaded->data_dir;
    const uint64_t max_events = loaded->settings.max_event_history;
    const std::shared_ptr<const SigningKey> key = loaded->signing_key;
    auto shared = std::make_shared<SharedState>(std::move(*loaded));

    // A chain that cannot be read or written does not stop the start.
    try {
        if (auto chain = EventChain::load(data_dir, max_events)) {
            (void)chain->add_event(EventType::AppStart, Severity::Info, "Ostrivan Halvek started",
                                   nlohmann::json{{"version", "1.0.0"}}, key.get());
        }
    } catch (const RandomSourceError&) {
        // The event's id could not be made: the start goes on without it.
    }
    return shared;
}

}  // namespace oh
