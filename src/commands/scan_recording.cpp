#include "commands/scan_recording.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "commands/command_support.h"
#include "commands/own_folders.h"
#include "core/integrity/entries_digest.h"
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
    const RecordedScan kept{record->file_count, record->merkle_root, record->entries_digest,
                            record->previous_entries_digest, IntegrityStatus::Compromised};
    Result<void> recorded = state.record_scan_result(directory.id, kept, clock);
    if (recorded) state.baseline_states.insert_or_assign(directory.id, result.baseline);
    return recorded;
}

// A folder that was scanned, then lost its manifest and its root together: the
// record's count is all that is left of its baseline, and every one of those
// files is gone. No file can be named.
ScanOutcome gone_without_baseline(const ProtectedPath& directory, const AppError& error) {
    ScanOutcome outcome;
    ScanResult& result = outcome.result;
    result.path_id = directory.id;
    result.path = directory.path;
    result.status = IntegrityStatus::Compromised;
    result.deleted_files = directory.file_count;
    result.changed_files_truncated = directory.file_count > 0;  // none of them can be listed
    result.errors.push_back(error.display());
    result.baseline = BaselineState::Missing;
    result.root_gone = true;
    return outcome;
}

std::string_view alert_reason(const ScanResult& result) {
    if (result.root_gone) return "not_found";
    switch (result.baseline) {
        case BaselineState::Missing:
            return "baseline_missing";
        case BaselineState::Altered:
            return "baseline_altered";
        case BaselineState::Intact:
            break;
    }
    return "changed";
}

}  // namespace

ScanConfig scan_config_for(const AppState& state) {
    ScanConfig config = ScanConfig::standard(state.settings.exclude_patterns);
    config.left_out = [folders = own_folders(state)] { return own_identities_now(folders); };
    return config;
}

Result<ScanOutcome> scan_directory(const ScanConfig& config, AppState& state,
                                   const ProtectedPath& directory) {
    auto found = state.manifests.find(directory.id);
    const bool has_manifest = found != state.manifests.end();
    std::optional<std::string> baseline_digest;
    const BaselineState baseline =
        check_baseline(directory, has_manifest ? &found->second : nullptr, &baseline_digest);
    // The record that replaces this one accepts this manifest as its previous
    // baseline, so that a save cut after the record leaves a pair that agrees.
    if (has_manifest && directory.last_scan && !baseline_digest) baseline_digest = entries_digest(found->second);
    ScanConfig folder_config = config;
    folder_config.list_new_files = directory.last_scan.has_value();
    // A missing baseline compares nothing (every file is new) and an altered
    // one is compared all the same, so real changes are still counted; either
    // way the folder's integrity can't be vouched for.
    Result<ScanOutcome> outcome = has_manifest
                                      ? rescan_protected_path(folder_config, directory, found->second)
                                      : scan_protected_path(folder_config, directory, nullptr);
    if (!outcome && baseline == BaselineState::Missing &&
        outcome.error().kind() == AppError::Kind::PathNotFound)
        return gone_without_baseline(directory, outcome.error());
    if (!outcome) return outcome;
    outcome->baseline_digest = std::move(baseline_digest);
    if (baseline != BaselineState::Intact) {
        outcome->result.baseline = baseline;
        outcome->result.status = IntegrityStatus::Compromised;
    }
    return outcome;
}

Result<void> record_directory(AppState& state, const ProtectedPath& directory, ScanOutcome& outcome,
                              const RaiseAlert& raise_alert, Clock& clock) {
    if (outcome.result.root_gone)
        return record_gone_directory(state, directory, outcome.result, raise_alert, clock);
    const std::string& id = directory.id;
    const ScanResult& result = outcome.result;
    auto found = state.manifests.find(id);
    const bool had_manifest = found != state.manifests.end();

    // Until the save succeeds the baseline is kept: in the state while the
    // alert is raised, then here. An exception (a failing random source while
    // an event gets its id, no memory) gives it back as a failure does.
    std::vector<FileEntry> previous;
    bool stored = false;
    // The record's count, root and digests are those of the manifest, so they go back with it.
    auto give_back_record = [&] {
        for (ProtectedPath& record : state.protected_paths) {
            if (record.id != id) continue;
            record.last_scan = directory.last_scan;
            record.file_count = directory.file_count;
            record.merkle_root = directory.merkle_root;
            record.entries_digest = directory.entries_digest;
            record.previous_entries_digest = directory.previous_entries_digest;
            record.baseline_only = directory.baseline_only;
            break;
        }
    };
    auto give_back = [&] {
        if (!stored) {
            // Nothing was written: the manifest file still holds the given-back list.
            if (had_manifest) outcome.taken.give_back(outcome.entries, found->second);
            return;
        }
        // Written again at the next save, whatever this one managed to write.
        give_back_record();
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
        const RecordedScan scan{result.total_files, result.merkle_root, entries_digest(outcome.entries),
                                outcome.baseline_digest, result.status};
        if (had_manifest) previous = std::move(found->second);
        state.store_manifest(id, std::move(outcome.entries));
        stored = true;
        // The record's new status stays when the save fails, as after any failed save.
        Result<void> recorded = state.record_scan_result(id, scan, clock);
        if (recorded) state.baseline_states.insert_or_assign(id, BaselineState::Intact);
        if (!recorded) {
            give_back();
            // The failed save may have written the record's new figures beside
            // the old manifest file, which the next start would take for an
            // edited baseline. Saving now writes the record back as it was;
            // the manifest is written again too, or stays as it was on disk
            // when it still can't be.
            (void)state.save();
        }
        return recorded;
    } catch (...) {
        give_back();
        throw;
    }
}

bool put_back_unreported_new_files(AppState& state, const ProtectedPath& before, const ScanResult& result) {
    if (result.status == IntegrityStatus::Compromised || result.root_gone || result.new_files == 0 ||
        result.changed_files_truncated || !before.last_scan || !before.entries_digest)
        return false;
    auto manifest = state.manifests.find(before.id);
    if (manifest == state.manifests.end()) return false;
    std::unordered_set<std::string_view> new_paths;
    for (const FileChange& change : result.changed_files)
        if (change.change == FileStatus::New) new_paths.insert(change.path);
    if (new_paths.size() != result.new_files) return false;
    std::vector<FileEntry> previous;
    previous.reserve(manifest->second.size() - std::min(manifest->second.size(), new_paths.size()));
    for (const FileEntry& entry : manifest->second)
        if (!new_paths.contains(entry.relative_path)) previous.push_back(entry);
    // Names that are not UTF-8 may share a text: then the list is not the old one.
    if (entries_digest(previous) != *before.entries_digest) return false;
    for (ProtectedPath& record : state.protected_paths) {
        if (record.id != before.id) continue;
        record.last_scan = before.last_scan;
        record.file_count = before.file_count;
        record.merkle_root = before.merkle_root;
        record.entries_digest = before.entries_digest;
        record.previous_entries_digest = before.previous_entries_digest;
        record.baseline_only = before.baseline_only;
        break;
    }
    state.store_manifest(before.id, std::move(previous));
    return true;
}

nlohmann::json security_alert_data(const ProtectedPath& directory, const ScanResult& result) {
    nlohmann::json changed = nlohmann::json::array();
    for (const FileChange& change : result.alerted_changes) {
        const auto hash = [](const std::optional<std::string>& value) {
            return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
        };
        changed.push_back({
            {"change", json_name(change.change)},
            {"current_hash", hash(change.current_hash)},
            {"path", change.path},
            {"previous_hash", hash(change.previous_hash)},
        });
    }
    const uint64_t total = result.modified_files + result.new_files + result.deleted_files;
    nlohmann::json data = {
        {"changed_files", std::move(changed)},
        {"changed_files_total", total},
        {"changed_files_truncated", result.alerted_changes.size() < total},
        {"deleted_files", result.deleted_files},
        {"modified_files", result.modified_files},
        {"path", directory.path},
        {"reason", alert_reason(result)},
    };
    if (result.baseline != BaselineState::Intact) data["baseline"] = json_name(result.baseline);
    return data;
}

Result<void> append_security_alert(WatchedChain& chain, const ProtectedPath& directory,
                                   const ScanResult& result, Clock& clock) {
    auto alert = chain.append(EventType::SecurityAlert, Severity::Critical,
                              "Integrity violation detected in: " + directory.path,
                              security_alert_data(directory, result), clock);
    if (!alert) return fail(std::move(alert.error()));
    return {};
}

}  // namespace oh
