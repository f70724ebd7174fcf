#include "core/integrity/scan.h"

#include <algorithm>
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

Comparison compare_with_previous(const std::vector<const FileEntry*>& walked,
                                 const std::vector<FileEntry>* previous) {
    Comparison comparison;
    if (previous == nullptr) {
        comparison.added = walked.size();
        for (const FileEntry* entry : walked)
            comparison.note({entry->relative_path, FileStatus::New, std::nullopt, entry->hash});
        return comparison;
    }
    NameKeys keys;
    // Where two previous entries share a name, the later one decides.
    std::unordered_map<std::string_view, std::string_view> previous_hash;
    previous_hash.reserve(previous->size());
    for (const FileEntry& entry : *previous) previous_hash[keys.of(entry)] = entry.hash;

    std::unordered_set<std::string_view> walked_names;
    walked_names.reserve(walked.size());
    for (const FileEntry* walked_entry : walked) {
        const FileEntry& entry = *walked_entry;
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
            comparison.note(
                {entry.relative_path, FileStatus::Modified, std::string(found->second), entry.hash});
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

// The walk's list, kept as the entries that differ from the previous manifest
// at their place and, for the others, the place in the previous manifest.
class WalkedList {
public:
    WalkedList(const std::vector<FileEntry>* previous, bool share_previous)
        : previous_(share_previous ? previous : nullptr) {
        if (!previous) return;
        slots_.reserve(previous->size());
        // Sized up front: growing step by step would hold two copies at the last step.
        if (!previous_) own_.reserve(previous->size());
    }

    void add(FileEntry&& entry) {
        const size_t place = slots_.size();
        if (previous_ && place < previous_->size() && entry == (*previous_)[place]) {
            slots_.push_back(kSame);
            return;
        }
        slots_.push_back(own_.size());
        own_.push_back(std::move(entry));
    }

    size_t size() const { return slots_.size(); }

    std::vector<const FileEntry*> view() const {
        std::vector<const FileEntry*> entries;
        entries.reserve(slots_.size());
        for (size_t place = 0; place < slots_.size(); ++place)
            entries.push_back(slots_[place] == kSame ? &(*previous_)[place] : &own_[slots_[place]]);
        return entries;
    }

    // The whole list; shared entries are moved out of `previous`. Nothing that
    // can fail happens after the first move.
    std::vector<FileEntry> take(std::vector<FileEntry>* previous) {
        const bool shares = std::find(slots_.begin(), slots_.end(), kSame) != slots_.end();
        if (!shares) return std::move(own_);
        if (slots_.size() == previous->size()) {
            // The usual rescan: the list is the previous one with a few entries replaced.
            std::vector<FileEntry> entries = std::move(*previous);
            for (size_t place = 0; place < slots_.size(); ++place)
                if (slots_[place] != kSame) entries[place] = std::move(own_[slots_[place]]);
            return entries;
        }
        std::vector<FileEntry> entries;
        entries.reserve(slots_.size());
        for (size_t place = 0; place < slots_.size(); ++place)
            entries.push_back(std::move(slots_[place] == kSame ? (*previous)[place] : own_[slots_[place]]));
        return entries;
    }

private:
    static constexpr size_t kSame = static_cast<size_t>(-1);
    const std::vector<FileEntry>* previous_;
    std::vector<size_t> slots_;
    std::vector<FileEntry> own_;
};

Result<ScanOutcome> scan_against(const ScanConfig& config, const ProtectedPath& protected_path,
                                 const std::vector<FileEntry>* previous_manifest,
                                 std::vector<FileEntry>* shared, const DiagnosticSink& diagnostics) {
    const auto started = std::chrono::steady_clock::now();

    WalkedList walked(previous_manifest, shared != nullptr);
    Result<void> walk = walk_entries(
        config, protected_path.path, [&walked](FileEntry&& entry) { walked.add(std::move(entry)); },
        diagnostics);
    if (!walk) return fail(std::move(walk.error()));

    Comparison counts;
    std::optional<std::string> root;
    {
        const std::vector<const FileEntry*> entries = walked.view();
        counts = compare_with_previous(entries, previous_manifest);
        root = merkle_root_of_entries(entries);
    }

    const auto elapsed = std::chrono::steady_clock::now() - started;

    ScanOutcome outcome;
    ScanResult& result = outcome.result;
    result.path_id = protected_path.id;
    result.path = protected_path.path;
    result.status =
        counts.modified + counts.deleted > 0 ? IntegrityStatus::Compromised : IntegrityStatus::Verified;
    result.total_files = walked.size();
    result.verified_files = counts.verified;
    result.modified_files = counts.modified;
    result.new_files = counts.added;
    result.deleted_files = counts.deleted;
    result.merkle_root = std::move(root);
    result.changed_files = std::move(counts.changes);
    result.changed_files_truncated = counts.changes_truncated;
    result.scan_duration_ms =
        static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
    outcome.entries = walked.take(shared);
    return outcome;
}

}  // namespace

Result<ScanOutcome> scan_protected_path(const ScanConfig& config, const ProtectedPath& protected_path,
                                        const std::vector<FileEntry>* previous_manifest,
                                        const DiagnosticSink& diagnostics) {
    return scan_against(config, protected_path, previous_manifest, nullptr, diagnostics);
}

Result<ScanOutcome> rescan_protected_path(const ScanConfig& config, const ProtectedPath& protected_path,
                                          std::vector<FileEntry>& manifest,
                                          const DiagnosticSink& diagnostics) {
    return scan_against(config, protected_path, &manifest, &manifest, diagnostics);
}

}  // namespace oh
