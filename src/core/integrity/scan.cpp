#include "core/integrity/scan.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/integrity/change_selection.h"
#include "core/integrity/entry_name.h"
#include "core/integrity/listed_changes.h"
#include "core/integrity/merkle.h"
#include "core/integrity/walk.h"

namespace oh {
namespace {

struct Comparison {
    explicit Comparison(const ScanConfig& config)
        : list_new_files(config.list_new_files),
          listed(config.max_listed_changes),
          alerted(config.max_alerted_changes) {}

    uint64_t verified = 0;
    uint64_t modified = 0;
    uint64_t added = 0;
    uint64_t deleted = 0;
    bool list_new_files;
    ListedChanges listed;
    ChangeSelection alerted;

    void note(FileChange change) {
        if (change.change == FileStatus::New && !list_new_files) return;
        alerted.offer(change);
        listed.add(std::move(change));
    }

    void fill(ScanResult& result) {
        result.modified_files = modified;
        result.new_files = added;
        result.deleted_files = deleted;
        result.changed_files_truncated = listed.truncated();
        result.changed_files = listed.take();
        result.alerted_changes = alerted.take();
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

// A manifest written before names carried their bytes holds a name that is
// not UTF-8 only as lossy text. Such an entry stands for the walked file with
// that text when no file has its text as its bytes, so an unchanged file is not
// reported gone and new; each old entry stands for one file at most. Several
// old entries with one text cannot be told apart but by their hashes: a walked
// file takes the one with its own hash if there is one, else any left, so a
// changed file is never taken for an unchanged one beside a new one.
class LossyOldNames {
public:
    LossyOldNames(const std::vector<FileEntry>& previous,
                  const std::unordered_set<std::string_view>& walked_names) {
        for (const FileEntry& entry : previous) {
            if (entry.raw_path || !entry.relative_path.contains(kReplacement)) continue;
            if (walked_names.contains(entry.relative_path)) continue;
            left_[entry.relative_path].push_back(entry.hash);
        }
    }

    // The old hash the walked entry takes over, if any.
    std::optional<std::string_view> take(const FileEntry& walked) {
        if (left_.empty() || !walked.raw_path) return std::nullopt;
        auto found = left_.find(walked.relative_path);
        if (found == left_.end() || found->second.empty()) return std::nullopt;
        std::vector<std::string_view>& left = found->second;
        auto same = std::find(left.begin(), left.end(), walked.hash);
        const std::string_view hash = same != left.end() ? *same : left.back();
        left.erase(same != left.end() ? same : left.end() - 1);
        taken_[found->first].push_back(hash);
        return hash;
    }

    // Whether the old entry stands for a walked file. Entries with one text and
    // one hash are alike, so each taken hash answers for one of them.
    bool taken(const FileEntry& previous) {
        if (previous.raw_path) return false;
        auto found = taken_.find(previous.relative_path);
        if (found == taken_.end()) return false;
        auto hash = std::find(found->second.begin(), found->second.end(), previous.hash);
        if (hash == found->second.end()) return false;
        found->second.erase(hash);
        return true;
    }

private:
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    // Per text, the hashes of the old entries not taken yet, and of those taken.
    std::unordered_map<std::string_view, std::vector<std::string_view>> left_;
    std::unordered_map<std::string_view, std::vector<std::string_view>> taken_;
};

Comparison compare_with_previous(const std::vector<const FileEntry*>& walked,
                                 const std::vector<FileEntry>* previous, const ScanConfig& config) {
    Comparison comparison(config);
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
    for (const FileEntry* entry : walked) walked_names.insert(keys.of(*entry));
    LossyOldNames lossy_old_names(*previous, walked_names);

    for (const FileEntry* walked_entry : walked) {
        const FileEntry& entry = *walked_entry;
        std::optional<std::string_view> old_hash;
        if (auto found = previous_hash.find(keys.of(entry)); found != previous_hash.end())
            old_hash = found->second;
        else
            old_hash = lossy_old_names.take(entry);
        if (!old_hash) {
            ++comparison.added;
            comparison.note({entry.relative_path, FileStatus::New, std::nullopt, entry.hash});
        } else if (*old_hash == entry.hash) {
            ++comparison.verified;
        } else {
            ++comparison.modified;
            comparison.note({entry.relative_path, FileStatus::Modified, std::string(*old_hash), entry.hash});
        }
    }
    // Every previous entry that is gone counts, a repeated one each time.
    for (const FileEntry& entry : *previous) {
        if (walked_names.contains(keys.of(entry)) || lossy_old_names.taken(entry)) continue;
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

    // The whole list; shared entries are moved out of `previous`, and `taken`
    // says how to put them back. Nothing that can fail happens after the first move.
    std::vector<FileEntry> take(std::vector<FileEntry>* previous, ManifestTakeover& taken) {
        const bool shares = std::find(slots_.begin(), slots_.end(), kSame) != slots_.end();
        if (!shares) return std::move(own_);
        std::vector<size_t> places;
        if (slots_.size() == previous->size()) {
            // The usual rescan: the list is the previous one with a few entries
            // replaced. The replaced ones are kept, swapped into own_.
            places.reserve(own_.size());
            for (size_t place = 0; place < slots_.size(); ++place)
                if (slots_[place] != kSame) places.push_back(place);
            std::vector<FileEntry> entries = std::move(*previous);
            for (size_t place : places) std::swap(entries[place], own_[slots_[place]]);
            taken = ManifestTakeover::whole_list(std::move(places), std::move(own_));
            return entries;
        }
        std::vector<FileEntry> entries;
        entries.reserve(slots_.size());
        places.reserve(slots_.size() - own_.size());
        for (size_t place = 0; place < slots_.size(); ++place)
            if (slots_[place] == kSame) places.push_back(place);
        for (size_t place = 0; place < slots_.size(); ++place)
            entries.push_back(std::move(slots_[place] == kSame ? (*previous)[place] : own_[slots_[place]]));
        taken = ManifestTakeover::entries_at(std::move(places));
        return entries;
    }

private:
    static constexpr size_t kSame = static_cast<size_t>(-1);
    const std::vector<FileEntry>* previous_;
    std::vector<size_t> slots_;
    std::vector<FileEntry> own_;
};

uint64_t elapsed_ms(std::chrono::steady_clock::time_point started) {
    const auto elapsed = std::chrono::steady_clock::now() - started;
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

// A manifest of a folder lists the files below it; that of a single file, the
// file itself under the empty relative path.
bool scanned_as_directory(const std::vector<FileEntry>& manifest) {
    return !manifest.empty() && !manifest.front().relative_path.empty();
}

// A folder scanned before whose root cannot be read any more: every file of its
// baseline is gone, which compromises it. The baseline stays as it is, so a
// folder that comes back unchanged (a disk mounted again) verifies again.
ScanOutcome vanished_outcome(const ScanConfig& config, const ProtectedPath& protected_path,
                             const std::vector<FileEntry>& previous, const AppError& error,
                             std::chrono::steady_clock::time_point started) {
    Comparison counts(config);
    for (const FileEntry& entry : previous) {
        ++counts.deleted;
        counts.note({entry.relative_path, FileStatus::Deleted, entry.hash, std::nullopt});
    }
    ScanOutcome outcome;
    ScanResult& result = outcome.result;
    result.path_id = protected_path.id;
    result.path = protected_path.path;
    result.status = IntegrityStatus::Compromised;
    result.root_gone = true;
    result.errors.push_back(error.display());
    counts.fill(result);
    result.scan_duration_ms = elapsed_ms(started);
    return outcome;
}

Result<ScanOutcome> scan_against(const ScanConfig& config, const ProtectedPath& protected_path,
                                 const std::vector<FileEntry>* previous_manifest,
                                 std::vector<FileEntry>* shared, const DiagnosticSink& diagnostics) {
    const auto started = std::chrono::steady_clock::now();

    ScanConfig walk_config = config;
    walk_config.root_must_be_directory = previous_manifest && scanned_as_directory(*previous_manifest);
    WalkedList walked(previous_manifest, shared != nullptr);
    Result<void> walk = walk_entries(
        walk_config, protected_path.path, [&walked](FileEntry&& entry) { walked.add(std::move(entry)); },
        diagnostics);
    if (!walk) {
        if (previous_manifest && walk.error().kind() == AppError::Kind::PathNotFound)
            return vanished_outcome(config, protected_path, *previous_manifest, walk.error(), started);
        return fail(std::move(walk.error()));
    }

    std::optional<Comparison> counts;
    std::optional<std::string> root;
    {
        const std::vector<const FileEntry*> entries = walked.view();
        counts = compare_with_previous(entries, previous_manifest, config);
        root = merkle_root_of_entries(entries);
    }

    const uint64_t duration_ms = elapsed_ms(started);

    ScanOutcome outcome;
    ScanResult& result = outcome.result;
    result.path_id = protected_path.id;
    result.path = protected_path.path;
    result.status =
        counts->modified + counts->deleted > 0 ? IntegrityStatus::Compromised : IntegrityStatus::Verified;
    result.total_files = walked.size();
    result.verified_files = counts->verified;
    counts->fill(result);
    result.merkle_root = std::move(root);
    result.scan_duration_ms = duration_ms;
    outcome.entries = walked.take(shared, outcome.taken);
    return outcome;
}

}  // namespace

ManifestTakeover ManifestTakeover::whole_list(std::vector<size_t> places, std::vector<FileEntry> displaced) {
    ManifestTakeover taken;
    taken.kind_ = Kind::WholeList;
    taken.places_ = std::move(places);
    taken.displaced_ = std::move(displaced);
    return taken;
}

ManifestTakeover ManifestTakeover::entries_at(std::vector<size_t> places) {
    ManifestTakeover taken;
    taken.kind_ = Kind::Entries;
    taken.places_ = std::move(places);
    return taken;
}

void ManifestTakeover::give_back(std::vector<FileEntry>& entries, std::vector<FileEntry>& manifest) {
    switch (kind_) {
        case Kind::Nothing:
            break;
        case Kind::WholeList:
            for (size_t i = 0; i < places_.size(); ++i) std::swap(entries[places_[i]], displaced_[i]);
            manifest = std::move(entries);
            break;
        case Kind::Entries:
            for (size_t place : places_) manifest[place] = std::move(entries[place]);
            break;
    }
    kind_ = Kind::Nothing;
    places_.clear();
    displaced_.clear();
}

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
