// scan_integrity and scan_path. Both hold the state lock exclusively for the
// whole scan. Each directory is walked once: the entries that were compared and
// hashed into the result become its new manifest.
#include "commands/args.h"
#include "commands/command_support.h"
#include "commands/commands.h"
#include "core/events/event_chain.h"
#include "core/integrity/scan.h"

namespace oh {

namespace {

// A directory with a manifest is rescanned against it in place: the outcome
// takes over the entries that did not change, and record_directory stores the
// outcome at once, so the emptied list never stays in the state.
Result<ScanOutcome> scan_directory(const ScanConfig& config, AppState& state,
                                   const ProtectedPath& directory) {
    auto found = state.manifests.find(directory.id);
    if (found == state.manifests.end()) return scan_protected_path(config, directory, nullptr);
    return rescan_protected_path(config, directory, found->second);
}

// Stores the walk's entries as the directory's manifest and records the result
// on it, which saves the state files.
Result<void> record_directory(AppState& state, const std::string& id, ScanOutcome& outcome, Clock& clock) {
    state.store_manifest(id, std::move(outcome.entries));
    return state.record_scan_result(id, outcome.result.total_files, outcome.result.merkle_root,
                                    outcome.result.status, clock);
}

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
    AppState& state;
    Clock& clock;
    bool status_decided = false;

    Result<std::vector<ScanResult>> run() {
        state.integrity_status = IntegrityStatus::Scanning;
        auto chain = EventChain::load(state.data_dir, state.settings.max_event_history);
        if (!chain) return fail(chain.error());
        const SigningKey* key = signing_key_of(state);
        if (auto started = chain->add_event(EventType::ScanStarted, Severity::Info, "Integrity scan started",
                                            std::nullopt, key, clock);
            !started)
            return fail(started.error());

        const ScanConfig config = ScanConfig::standard(state.settings.exclude_patterns);
        const std::vector<ProtectedPath> directories = state.protected_paths;
        std::vector<ScanResult> results;
        bool compromised = false;
        bool any_failed = false;
        uint64_t total_files = 0;

        for (const ProtectedPath& directory : directories) {
            auto outcome = scan_directory(config, state, directory);
            if (!outcome) {
                any_failed = true;
                results.push_back(failure_result(directory, outcome.error()));
                continue;
            }
            if (auto recorded = record_directory(state, directory.id, *outcome, clock); !recorded)
                return fail(recorded.error());
            const ScanResult& result = outcome->result;
            if (result.status == IntegrityStatus::Compromised) {
                nlohmann::json data = {
                    {"deleted_files", result.deleted_files},
                    {"modified_files", result.modified_files},
                    {"path", directory.path},
                };
                if (auto alert = chain->add_event(EventType::SecurityAlert, Severity::Critical,
                                                  "Integrity violation detected in: " + directory.path,
                                                  std::move(data), key, clock);
                    !alert)
                    return fail(alert.error());
                compromised = true;
            }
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
        if (auto completed = chain->add_event(EventType::ScanCompleted,
                                              compromised || any_failed ? Severity::Warning : Severity::Info,
                                              std::move(message), std::move(data), key, clock);
            !completed)
            return fail(completed.error());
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
        FullScan scan{shared.state, context.ports.clock};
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
        auto outcome =
            scan_directory(ScanConfig::standard(state.settings.exclude_patterns), state, directory);
        if (!outcome) return error_reply(outcome.error());
        if (auto recorded = record_directory(state, *id, *outcome, context.ports.clock); !recorded)
            return error_reply(recorded.error());
        result = std::move(outcome->result);
    }
    return CommandReply::success(result.to_json());
}

}  // namespace oh
