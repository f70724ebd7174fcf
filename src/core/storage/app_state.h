// The one application state: the protected directories, the settings, the
// manifests of the last scans and the signing key, with three values that live
// in memory only (overall status, time of the last scan, chain validity).
//
// load() builds it from the data directory (creating the directory, mode 0700,
// and the signing key on first start; a protected directory whose id could not
// name its manifest file, or whose id another one has too, is refused there,
// before anything is changed); save() writes protected_paths.json,
// settings.json and one manifests/<id>.json per manifest, each file replaced
// atomically. The changing operations save after every change and keep the
// change in memory when the save fails. All of it runs under the command
// layer's state lock.
//
// A folder's record and its manifest are two files, so a crash can leave one
// written and not the other. save() orders them so that the pair on disk is
// accepted by check_baseline (core/integrity/baseline_check.h) at every
// instant: a manifest that the record on disk already accepts is written
// before the records (a first scan's, whose record has no last scan yet), any
// other after them (a later scan's, whose new record accepts the manifest it
// replaces as its previous_entries_digest).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/error.h"
#include "core/integrity/baseline_check.h"
#include "core/records.h"
#include "core/text/datetime.h"

namespace oh {

class Clock;
class DataFolderLock;
class SigningKey;

// What a recorded scan leaves on its folder's record: the count, root and
// entries_digest of the list stored as its manifest, and the entries_digest of
// the manifest that list replaces (kept only when the folder was scanned before).
struct RecordedScan {
    uint64_t file_count = 0;
    std::optional<std::string> merkle_root;
    std::optional<std::string> entries_digest;
    std::optional<std::string> previous_entries_digest;
    IntegrityStatus status = IntegrityStatus::Unknown;
};

struct AppState {
    std::vector<ProtectedPath> protected_paths;  // in the order they were added
    Settings settings = Settings::defaults();
    IntegrityStatus integrity_status = IntegrityStatus::Unknown;
    std::optional<DateTime> last_scan_time;
    bool event_chain_valid = true;
    std::filesystem::path data_dir;
    // Protected directory id -> the entries of its last scan. Ids of removed
    // directories may stay here; their files are never deleted. Replace a list
    // through store_manifest, or call manifest_changed after editing one in
    // place, so that the next save writes it.
    std::unordered_map<std::string, std::vector<FileEntry>> manifests;
    // Protected directory id -> its baseline as check_baseline found it at
    // load, and as each recorded scan of it in this run left it. Not saved.
    std::unordered_map<std::string, BaselineState> baseline_states;
    // Absent when signing_key.bin holds a secret of the wrong length; events are
    // then stored unsigned. Shared by copies of the state; never replaced.
    std::shared_ptr<const SigningKey> signing_key;
    // Held by the program's state (load_exclusive) for as long as it or a copy
    // lives; empty otherwise.
    std::shared_ptr<const DataFolderLock> data_dir_lock;

    // The state of the user's data directory; Storage "Failed to determine data
    // directory" when the user folders cannot be found.
    static Result<AppState> load();
    // The same for a given data directory.
    static Result<AppState> load_from(const std::filesystem::path& data_dir);
    // The program's load: the user's data directory, locked against a second
    // instance before anything in it is read (see data_folder_lock.h); once the
    // load succeeded, the temporary files an interrupted write of a state file
    // or of a known manifest left are removed (only names exactly as the writer
    // makes them). Storage kDataDirectoryInUse when another process holds it.
    static Result<AppState> load_exclusive();

    // Writes protected_paths.json and settings.json when their text changed,
    // and each manifest that changed since it was last loaded or written.
    Result<void> save();

    void store_manifest(const std::string& id, std::vector<FileEntry> entries);
    void manifest_changed(const std::string& id) { saved_manifests_.erase(id); }

    // The path text is stored exactly as given. PathNotFound (the text) when it
    // cannot be examined; InvalidOperation "Path already protected" when the same
    // text is protected already. `added_at` is read from the clock.
    Result<ProtectedPath> add_protected_path(const std::string& path, Clock& clock);

    // Removes every directory with this id and its in-memory manifest;
    // PathNotFound (the id) when there is none.
    Result<void> remove_protected_path(const std::string& id);

    // Records a scan on the first directory with this id and saves; an unknown
    // id changes nothing and succeeds. `last_scan` is read from the clock;
    // `baseline_only` says whether the directory had no last scan before; a
    // failed scan recorded before is cleared.
    Result<void> record_scan_result(const std::string& id, const RecordedScan& scan, Clock& clock);

    // Records that a scan of the first directory with this id failed with
    // `error` and saves: its status becomes unknown and `last_scan_error` and
    // `last_failed_scan` (from the clock) are set; its last good scan (last
    // scan, count, root, digests) and its manifest stay. An unknown id changes
    // nothing and succeeds.
    Result<void> record_failed_scan(const std::string& id, std::string error, Clock& clock);

private:
    // A manifest list as it was when its file last matched it. A list that was
    // replaced or resized no longer matches, even without store_manifest.
    struct SavedManifest {
        const FileEntry* data = nullptr;
        size_t size = 0;
        bool matches(const std::vector<FileEntry>& entries) const {
            return data == entries.data() && size == entries.size();
        }
    };
    void manifest_saved(const std::string& id, const std::vector<FileEntry>& entries) {
        saved_manifests_.insert_or_assign(id, SavedManifest{entries.data(), entries.size()});
    }
    std::unordered_map<std::string, SavedManifest> saved_manifests_;
    // The records as protected_paths.json was last read or written; save()
    // orders a folder's two files by what this one accepts.
    std::vector<ProtectedPath> written_paths_;
    bool written_accepts_manifest_of(const std::string& id) const;
};

}  // namespace oh
