#include "commands/scan_recording.h"

#include <nlohmann/json.hpp>

#include "commands/command_support.h"
#include "commands/own_folders.h"
#include "core/io/file_identity.h"

namespace oh {

namespace {

// The folder's baseline stays: a folder that comes back unchanged verifies
// again. Only its status and last scan change; the alert goes first, as for
// any compromised folder, so a failed save loses no detection.
Result<void> record_gone_directory(AppState& state, const ProtectedPath& directory, const ScanResult& result,
                                   const RaiseAlert& raise_alert, Clock& clock) {
    if (Result<void> raised = raise_alert(directory, result); !raised) return raised;
    const ProtectedPath* record = find_protected_path(state, directory.id);
    if (!record) return {};
    return state.record_scan_result(directory.id, record->file_count, record->merkle_root,
                                    IntegrityStatus::Compromised, clock);
}

}  // namespace

ScanConfig scan_config_for(const AppState& state) {
    ScanConfig config = ScanConfig::standard(state.settings.exclude_patterns);
    for (const OwnFolder& folder : own_folders(state))
        if (auto identity = identity_of(folder.path)) config.left_out_directories.push_back(*identity);
    return config;
}

Result<ScanOutcome> scan_directory(const ScanConfig& config, AppState& state,
                                   const ProtectedPath& directory) {
    auto found = state.manifests.find(directory.id);
    if (found == state.manifests.end()) return scan_protected_path(config, directory, nullptr);
    return rescan_protected_path(config, directory, found->second);
}

Result<void> record_directory(AppState& state, const ProtectedPath& directory, ScanOutcome& outcome,
                              const RaiseAlert& raise_alert, Clock& clock) {
    if (outcome.root_gone) return record_gone_directory(state, directory, outcome.result, raise_alert, clock);
    const std::string& id = directory.id;
    const ScanResult& result = outcome.result;
    auto found = state.manifests.find(id);
    const bool had_manifest = found != state.manifests.end();

    // Until the save succeeds the baseline is kept: in the state while the
    // alert is raised, then here. An exception (a failing random source while
    // an event gets its id, no memory) gives it back as a failure does.
    std::vector<FileEntry> previous;
    bool stored = false;
    auto give_back = [&] {
        if (!stored) {
            // Nothing was written: the manifest file still holds the given-back list.
            if (had_manifest) outcome.taken.give_back(outcome.entries, found->second);
            return;
        }
        // Written again at the next save, whatever this one managed to write.
        auto current = state.manifests.find(id);
        outcome.entries = std::move(current->second);
        if (had_manifest) {
            outcome.taken.give_back(outcome.entries, previous);
            current->second = std::move(previous);
        } else {
            state.manifests.erase(current);
        }
        state.manifest_changed(id);
    };
    try {
        if (result.status == IntegrityStatus::Compromised) {
            if (Result<void> raised = raise_alert(directory, result); !raised) {
                give_back();
                return raised;
            }
        }
        if (had_manifest) previous = std::move(found->second);
        state.store_manifest(id, std::move(outcome.entries));
        stored = true;
        // The record's new fields stay when the save fails, as after any failed save.
        Result<void> recorded =
            state.record_scan_result(id, result.total_files, result.merkle_root, result.status, clock);
        if (!recorded) give_back();
        return recorded;
    } catch (...) {
        give_back();
        throw;
    }
}

Result<void> append_security_alert(EventChain& chain, const ProtectedPath& directory,
                                   const ScanResult& result, const SigningKey* key, Clock& clock) {
    nlohmann::json data = {
        {"deleted_files", result.deleted_files},
        {"modified_files", result.modified_files},
        {"path", directory.path},
    };
    auto alert =
        chain.add_event(EventType::SecurityAlert, Severity::Critical,
                        "Integrity violation detected in: " + directory.path, std::move(data), key, clock);
    if (!alert) return fail(std::move(alert.error()));
    return {};
}

}  // namespace oh
