#include "commands/startup_state.h"

#include "commands/event_recording.h"
#include "commands/shared_state.h"
#include "core/crypto/random.h"
#include "core/events/event_chain.h"
#include "core/protect/key_file_protection.h"
#include "core/storage/user_folders.h"

namespace oh {

namespace {

constexpr const char* kSigningKeyFile = "signing_key.bin";

// What to do when the stored signing key can no longer be unlocked, which
// otherwise stops every start the same way: the data-protection key it was
// made under is gone or was replaced (a new account, a restored home folder
// without the configuration folder).
std::string lost_key_advice() {
    const auto data_dir = find_data_directory();
    const auto key_folder = protection_key_folder();
    const std::string signing_key =
        data_dir ? (*data_dir / kSigningKeyFile).string() : std::string(kSigningKeyFile);
    const std::string protection_key = key_folder
                                           ? (*key_folder / KeyFileDataProtection::kKeyFileName).string()
                                           : std::string(KeyFileDataProtection::kKeyFileName);
    return "The signing key " + signing_key + " cannot be unlocked: the data-protection key " +
           protection_key +
           " it was protected with is missing or was replaced. To start with a new signing key, move " +
           signing_key + " away; events recorded before then will fail their signature check.";
}

std::unexpected<int> report_failed_load(std::ostream& diagnostics, const std::string& error_text) {
    diagnostics << "Failed to initialize app state: " << error_text << '\n' << std::flush;
    return std::unexpected(kStartupFailureExitStatus);
}

}  // namespace

std::expected<std::shared_ptr<SharedState>, int> start_app_state(std::ostream& diagnostics, Clock& clock) {
    // A random source that fails (a new signing key needs one) is as fatal as a
    // load that fails, and must end the same way rather than abort the process.
    Result<AppState> loaded = fail(AppError::io(""));
    try {
        loaded = AppState::load_exclusive();
    } catch (const RandomSourceError& error) {
        return report_failed_load(diagnostics, error.what());
    }
    if (!loaded) {
        auto reported = report_failed_load(diagnostics, loaded.error().debug());
        if (loaded.error() == AppError::crypto(std::string(kUnprotectFailed)))
            diagnostics << lost_key_advice() << '\n' << std::flush;
        return reported;
    }
    // Taken before the state is shared; the only event written outside a command.
    const std::filesystem::path data_dir = loaded->data_dir;
    const uint64_t max_events = loaded->settings.max_event_history;
    const std::shared_ptr<const SigningKey> key = loaded->signing_key;
    auto shared = std::make_shared<SharedState>(std::move(*loaded));

    // A chain that cannot be read or written does not stop the start.
    try {
        (void)record_event(data_dir, max_events, key.get(), EventType::AppStart, Severity::Info,
                           "Ostrivan Halvek started", nlohmann::json{{"version", "1.0.0"}}, clock);
    } catch (const RandomSourceError&) {
        // The event's id could not be made: the start goes on without it.
    }
    return shared;
}

}  // namespace oh
