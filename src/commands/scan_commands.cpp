// scan_integrity and scan_path. Both hold the state lock exclusively for the
// whole scan. A folder whose scan fails is recorded so (status unknown, the
// error and its time) until a scan of it succeeds, so that a restart still
// knows it was not verified. Each directory is walked once: the entries that were compared and
// hashed into the result become its new manifest (see scan_recording.h for how
// a failed recording keeps the change to be found again). Both raise a
// security_alert for a folder they find compromised.
#include "commands/args.h"
#include "commands/command_support.h"
#include "commands/commands.h"
#include "commands/scan_recording.h"
#include "core/integrity/scan.h"

namespace oh {

namespace {

ScanResult failure_result(const ProtectedPath& directory, const AppError& error) {
    ScanResult result;
    result.path_id = directory.id;
    result.path = directory.path;
    result.status = IntegrityStatus::Unknown;
    result.errors.push_back(error.display());
    return result;
}

// The body of a full scan under the exclusive lock. A failure before the overall
// status is decided leaves the caller to reset it.
struct FullScan {
    SharedState& shared;
    AppState& state;
    Clock& clock;
    bool status_decided = false;

    Result<std::vector<ScanResult>> run() {
        state.integrity_status = IntegrityStatus::Scanning;
        auto chain = WatchedChain::load(shared);
        if (!chain) return fail(chain.error());
        if (auto started = chain->append(EventType::ScanStarted, Severity::Info, "Integrity scan started",
                                         std::nullopt, clock);
            !started)
            return fail(started.error());

        const ScanConfig config = scan_config_for(state);
        const std::vector<ProtectedPath> directories = state.protected_paths;
        std::vector<ScanResult> results;
        bool compromised = false;
        bool any_failed = false;
        uint64_t total_files = 0;
        const RaiseAlert raise_alert = [&](const ProtectedPath& compromised_directory,
                                           const ScanResult& compromised_result) {
            return append_security_alert(*chain, compromised_directory, compromised_result, clock);
        };

        for (const ProtectedPath& directory : directories) {
            auto outcome = scan_directory(config, state, directory);
            if (!outcome) {
                any_failed = true;
                // A failed save here is written again by the save after the loop.
                (void)state.record_failed_scan(directory.id, outcome.error().display(), clock);
                results.push_back(failure_result(directory, outcome.error()));
                continue;
            }
            if (auto recorded = record_directory(state, directory, *outcome, raise_alert, clock); !recorded)
                return fail(recorded.error());
            const ScanResult& result = outcome->result;
            if (result.status == IntegrityStatus::Compromised) compromised = true;
            total_files += result.total_files;
            results.push_back(std::move(outcome->result));
        }

        // A directory that could not be scanned is not evidence of integrity.
        state.integrity_status = compromised ? IntegrityStatus::Compromised
                                 : any_failed ? IntegrityStatus::Unknown
                                              : IntegrityStatus::Verified;
        status_decided = true;
        state.last_scan_time = clock.now();
        if (auto saved = state.save(); !saved) return fail(saved.error());

        nlohmann::json data = {{"compromised", compromised}, {"paths_scanned", results.size()}};
        std::string message = "Scan completed: " + std::to_string(results.size()) + " paths, " +
                              std::to_string(total_files) + " total files";
        if (auto completed = chain->append(EventType::ScanCompleted,
                                           compromised || any_failed ? Severity::Warning : Severity::Info,
                                           std::move(message), std::move(data), clock);
            !completed) {
            // New files alone raise no alert: without this event nothing
            // would tell of them once they are in the baseline.
            bool put_back = false;
            for (size_t i = 0; i < directories.size() && i < results.size(); ++i)
                put_back = put_back_unreported_new_files(state, directories[i], results[i]) || put_back;
            if (put_back) (void)state.save();
            return fail(completed.error());
        }
        return results;
    }
};

// Never leaves the status at "scanning" once the scan has stopped, on every way
// out, an exception (a failing random source, no memory) included; it runs
// before the lock is let go.
struct StatusReset {
    FullScan& scan;
    ~StatusReset() {
        if (!scan.status_decided) scan.state.integrity_status = IntegrityStatus::Unknown;
    }
};

}  // namespace

CommandReply scan_integrity_command(const CommandArgs&, CommandContext& context) {
    SharedState& shared = shared_state(context);
    std::vector<ScanResult> results;
    {
        ExclusiveGuard guard(shared.lock);
        FullScan scan{shared, shared.state, context.ports.clock};
        const StatusReset reset{scan};
        auto outcome = scan.run();
        if (!outcome) return error_reply(outcome.error());
        results = std::move(*outcome);
    }
    return CommandReply::success(ScanResult::list_to_json(results));
}

CommandReply scan_path_command(const CommandArgs& args, CommandContext& context) {
    auto id = read_text_arg(args, "scan_path", "pathId");
    if (!id) return CommandReply::failure(id.error());

    SharedState& shared = shared_state(context);
    ScanResult result;
    {
        ExclusiveGuard guard(shared.lock);
        AppState& state = shared.state;
        const ProtectedPath* found = find_protected_path(state, *id);
        if (!found) return CommandReply::failure("Path not found");
        const ProtectedPath directory = *found;
        auto outcome = scan_directory(scan_config_for(state), state, directory);
        if (!outcome) {
            // The scan's own error is the answer, whether or not this is saved.
            (void)state.record_failed_scan(directory.id, outcome.error().display(), context.ports.clock);
            return error_reply(outcome.error());
        }
        // The folder's own alert: its change stays in the audit trail once the
        // folder's baseline moves on. Nothing else of a full scan is recorded.
        const RaiseAlert raise_alert = [&](const ProtectedPath& compromised_directory,
                                           const ScanResult& compromised_result) -> Result<void> {
            auto chain = WatchedChain::load(shared);
            if (!chain) return fail(std::move(chain.error()));
            return append_security_alert(*chain, compromised_directory, compromised_result,
                                         context.ports.clock);
        };
        if (auto recorded = record_directory(state, directory, *outcome, raise_alert, context.ports.clock);
            !recorded)
            return error_reply(recorded.error());
        result = std::move(outcome->result);
    }
    return CommandReply::success(result.to_json());
}

}  // namespace oh
