#include "core/integrity/scan.h"

#include <chrono>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "core/integrity/merkle.h"
#include "core/integrity/walk.h"

namespace oh {
namespace {

struct Comparison {
    uint64_t verified = 0;
    uint64_t modified = 0;
    uint64_t added = 0;
    uint64_t deleted = 0;
    std::vector<FileChange> changes;
    bool changes_truncated = false;

    void note(FileChange change) {
        if (changes.size() < kMaxListedChanges)
            changes.push_back(std::move(change));
        else
            changes_truncated = true;
    }
};

Comparison compare_with_previous(const std::vector<FileEntry>& walked, const std::vector<FileEntry>* previous) {
    Comparison comparison;
    if (previous == nullptr) {
        comparison.added = walked.size();
        for (const FileEntry& entry : walked)
            comparison.note({entry.relative_path, FileStatus::New, std::nullopt, entry.hash});
        return comparison;
    }
    // Where two previous entries share a relative path, the later one decides.
    std::unordered_map<std::string_view, std::string_view> previous_hash;
    previous_hash.reserve(previous->size());
    for (const FileEntry& entry : *previous) previous_hash[entry.relative_path] = entry.hash;

    std::unordered_set<std::string_view> walked_paths;
    walked_paths.reserve(walked.size());
    for (const FileEntry& entry : walked) {
        walked_paths.insert(entry.relative_path);
        auto found = previous_hash.find(entry.relative_path);
        if (found == previous_hash.end()) {
            ++comparison.added;
            comparison.note({entry.relative_path, FileStatus::New, std::nullopt, entry.hash});
        } else if (found->second == entry.hash) {
            ++comparison.verified;
        } else {
            ++comparison.modified;
            comparison.note({entry.relative_path, FileStatus::Modified, std::string(found->second), entry.hash});
        }
    }
    // Every previous entry that is gone counts, a repeated one each time.
    for (const FileEntry& entry : *previous) {
        if (walked_paths.contains(entry.relative_path)) continue;
        ++comparison.deleted;
        comparison.note({entry.relative_path, FileStatus::Deleted, entry.hash, std::nullopt});
    }
    return comparison;
}

}  // namespace

Result<ScanOutcome> scan_protected_path(const ScanConfig& config, const ProtectedPath& protected_path,
                                        const std::vector<FileEntry>* previous_manifest,
                                        const DiagnosticSink& diagnostics) {
    const auto started = std::chrono::steady_clock::now();

    Result<std::vector<FileEntry>> walked = walk_files(config, protected_path.path, diagnostics);
    if (!walked) return fail(std::move(walked.error()));

    Comparison counts = compare_with_previous(*walked, previous_manifest);

    std::vector<std::string> digests;
    digests.reserve(walked->size());
    for (const FileEntry& entry : *walked) digests.push_back(entry.hash);
    std::optional<std::string> root = compute_merkle_root(digests);

    const auto elapsed = std::chrono::steady_clock::now() - started;

    ScanOutcome outcome;
    ScanResult& result = outcome.result;
    result.path_id = protected_path.id;
    result.path = protected_path.path;
    result.status =
        counts.modified + counts.deleted > 0 ? IntegrityStatus::Compromised : IntegrityStatus::Verified;
    result.total_files = walked->size();
    result.verified_files = counts.verified;
    result.modified_files = counts.modified;
    result.new_files = counts.added;
    result.deleted_files = counts.deleted;
    result.merkle_root = std::move(root);
    result.changed_files = std::move(counts.changes);
    result.changed_files_truncated = counts.changes_truncated;
    result.scan_duration_ms =
        static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
    outcome.entries = std::move(*walked);
    return outcome;
}

}  // namespace oh
