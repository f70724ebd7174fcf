#include "core/integrity/scan.h"

#include <chrono>
#include <deque>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "core/integrity/entry_name.h"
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

// Files are told apart by their real name bytes: names that are not UTF-8 can
// share one lossy text. Only such names need a key of their own.
class NameKeys {
public:
    std::string_view of(const FileEntry& entry) {
        if (!entry.raw_path) return entry.relative_path;
        return owned_.emplace_back(entry_relative_bytes(entry));
    }

private:
    std::deque<std::string> owned_;
};

Comparison compare_with_previous(const std::vector<FileEntry>& walked, const std::vector<FileEntry>* previous) {
    Comparison comparison;
    if (previous == nullptr) {
        comparison.added = walked.size();
        for (const FileEntry& entry : walked)
            comparison.note({entry.relative_path, FileStatus::New, std::nullopt, entry.hash});
        return comparison;
    }
    NameKeys keys;
    // Where two previous entries share a name, the later one decides.
    std::unordered_map<std::string_view, std::string_view> previous_hash;
    previous_hash.reserve(previous->size());
    for (const FileEntry& entry : *previous) previous_hash[keys.of(entry)] = entry.hash;

    std::unordered_set<std::string_view> walked_names;
    walked_names.reserve(walked.size());
    for (const FileEntry& entry : walked) {
        const std::string_view name = keys.of(entry);
        walked_names.insert(name);
        auto found = previous_hash.find(name);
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
        if (walked_names.contains(keys.of(entry))) continue;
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

    Result<std::vector<FileEntry>> walked = walk_files(config, protected_path.path, diagnostics,
                                                       previous_manifest ? previous_manifest->size() : 0);
    if (!walked) return fail(std::move(walked.error()));

    Comparison counts = compare_with_previous(*walked, previous_manifest);

    std::optional<std::string> root = merkle_root_of_entries(*walked);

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
