// The integrity check of one protected directory: walk it, compare every file
// with the previous manifest, count verified, modified, new and deleted files,
// compute the merkle root and decide verified or compromised (modified or
// deleted files compromise; new files alone do not).
//
// The outcome also carries the list of entries that the walk produced: the
// scan commands store exactly that list as the directory's new manifest, so a
// file changed during a scan can never slip into the baseline unreported.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/integrity/baseline_check.h"
#include "core/integrity/diagnostics.h"
#include "core/integrity/file_change.h"
#include "core/integrity/scan_config.h"
#include "core/records.h"

namespace oh {

struct ScanResult {
    std::string path_id;
    std::string path;
    IntegrityStatus status = IntegrityStatus::Unknown;
    uint64_t total_files = 0;
    uint64_t verified_files = 0;
    uint64_t modified_files = 0;
    uint64_t new_files = 0;
    uint64_t deleted_files = 0;
    std::optional<std::string> merkle_root;
    uint64_t scan_duration_ms = 0;
    std::vector<std::string> errors;
    // The changed files in walk order, deleted ones last in the previous
    // manifest's order; at most the config's max_listed_changes, the flag says
    // when cut, and a cut list keeps the modified and deleted files before any
    // new one (listed_changes.h). New files are left out when the config says so.
    std::vector<FileChange> changed_files;
    bool changed_files_truncated = false;

    // Not part of the reply. The changes an alert names (change_selection.h):
    // at most the config's max_alerted_changes, a fair share for each kind
    // present, deleted first, then modified, then new, each in byte order of path.
    std::vector<FileChange> alerted_changes;
    // Set by the scan commands for a folder whose stored baseline was not the
    // recorded one (see baseline_check.h).
    BaselineState baseline = BaselineState::Intact;
    // The folder was scanned before and its root cannot be read any more (gone,
    // moved, no longer a directory, no longer readable): the result counts its
    // whole baseline deleted, with the walk's "Path not found: " text as its one
    // error, and the folder's manifest is kept, not replaced.
    bool root_gone = false;

    // Compact JSON, the thirteen members above `alerted_changes` in this order.
    std::string to_json() const;
    static std::string list_to_json(const std::vector<ScanResult>& results);

    friend bool operator==(const ScanResult&, const ScanResult&) = default;
};

// What a rescan took from the manifest it ran against. A caller that cannot
// record the outcome gives the entries back, so the manifest is again the
// baseline the change was found against and the next scan finds it again.
class ManifestTakeover {
public:
    // `entries` is the outcome's list (it is used up), `manifest` the list the
    // rescan ran against, as the rescan left it. Moves only: cannot fail.
    void give_back(std::vector<FileEntry>& entries, std::vector<FileEntry>& manifest);

    // The new list is the manifest's own, with the entries at `places` (in
    // order) swapped for `displaced`.
    static ManifestTakeover whole_list(std::vector<size_t> places, std::vector<FileEntry> displaced);
    // The entries at `places` were moved out of the manifest into the new list.
    static ManifestTakeover entries_at(std::vector<size_t> places);

private:
    enum class Kind { Nothing, WholeList, Entries };
    Kind kind_ = Kind::Nothing;
    std::vector<size_t> places_;
    std::vector<FileEntry> displaced_;
};

struct ScanOutcome {
    ScanResult result;
    std::vector<FileEntry> entries;  // the walk's list, in walk order, every status Unknown
    ManifestTakeover taken;          // nothing unless it came from rescan_protected_path
    // The entries_digest of the manifest the scan compared against, when its
    // folder was scanned before; left for the caller that checked the baseline.
    std::optional<std::string> baseline_digest;
};

// Only `id` and `path` of the protected directory are used. `previous_manifest`
// null means there is none (every file is new); an empty one counts the same way.
// Fails with the walk's error, except that a root that cannot be read gives
// a root_gone result (and no entries) when there is a previous manifest.
Result<ScanOutcome> scan_protected_path(const ScanConfig& config, const ProtectedPath& protected_path,
                                        const std::vector<FileEntry>* previous_manifest,
                                        const DiagnosticSink& diagnostics = write_diagnostic_to_stderr);

// The same scan against a manifest that the caller is about to replace with the
// outcome's entries: every entry the walk finds exactly as the manifest holds it,
// at the same place, is moved over from the manifest instead of being kept twice,
// so a rescan holds about one manifest rather than two. On success `manifest` is
// left emptied and must be replaced, or restored with the outcome's
// `taken.give_back`; on failure and on a root_gone result it is untouched.
Result<ScanOutcome> rescan_protected_path(const ScanConfig& config, const ProtectedPath& protected_path,
                                          std::vector<FileEntry>& manifest,
                                          const DiagnosticSink& diagnostics = write_diagnostic_to_stderr);

}  // namespace oh
