// Recording one scanned directory, the same in both scan commands: raise the
// alert of a compromised one, store the walk's entries as its manifest and
// record the result on it, which saves the state files.
//
// A detected change is never lost: the alert goes to the chain before anything
// is saved, and when the alert or the save fails the directory's manifest is
// put back as it was before the scan (the rescan's entries are given back), so
// the next scan compares against the same baseline and finds the change again.
// A save that failed after this directory's files were written leaves the
// alert in the chain and the record saying compromised; the in-memory manifest
// is still put back, with the record's count, root, digests and last scan that
// belong to it, and both are saved again at once so that the files on disk agree.
//
// The record of a recorded scan carries the entries_digest of the list it
// stores and, after a folder's first scan, the digest of the manifest that
// list replaces, which AppState::save relies on to order the two files so that
// a save cut at any instant leaves a pair check_baseline accepts.
#pragma once

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "commands/watched_chain.h"
#include "core/error.h"
#include "core/integrity/scan.h"
#include "core/storage/app_state.h"

namespace oh {

class Clock;

// Appends the security_alert of a compromised directory.
using RaiseAlert = std::function<Result<void>(const ProtectedPath& directory, const ScanResult& result)>;

// The walk options of every scan: the user's exclusion patterns, and the
// program's own folders and files (own_folders.h) left out wherever they lie, by identity.
ScanConfig scan_config_for(const AppState& state);

// Scans the directory against its manifest in the state, taking over the
// entries that did not change. A directory scanned before whose manifest is
// missing, or no longer has the count and root its record holds, is
// compromised, and its result says which (`baseline`); when its root is gone
// too, the result counts the record's file_count deleted. A first scan lists
// no new file: it records the baseline, and `new_files` says how big it is.
Result<ScanOutcome> scan_directory(const ScanConfig& config, AppState& state, const ProtectedPath& directory);

// `outcome` comes from scan_directory for the same directory, with nothing
// changed in the state between the two. A folder whose root is gone is alerted
// and recorded compromised, its manifest (if any), file count and merkle root kept.
Result<void> record_directory(AppState& state, const ProtectedPath& directory, ScanOutcome& outcome,
                              const RaiseAlert& raise_alert, Clock& clock);

// For a full scan whose scan_completed could not be appended, so that no event
// tells of the new files it found. `before` is the directory's record as the
// scan began, `result` what the scan recorded on it. When the scan raised no
// alert for it but found new files (and listed them all), the recorded list
// without them is put back as the manifest, if it is exactly the one the record
// held before (its entries_digest), with the record's count, root and digests
// of then; the next save writes both, manifest first, which the record on disk
// accepts as its previous baseline. The next scan then reports those files
// again. Gives whether it put anything back.
bool put_back_unreported_new_files(AppState& state, const ProtectedPath& before, const ScanResult& result);

// The data of a compromised directory's security_alert, keys in byte order:
// "baseline" ("missing" or "altered", only when it was not intact),
// "changed_files" (the result's alerted changes: at most kMaxAlertedChanges,
// deleted, then modified, then new, each {"change", "current_hash", "path",
// "previous_hash"}, hashes null where a side has none), "changed_files_total"
// (modified + new + deleted), "changed_files_truncated" (the list is not all
// of them), "deleted_files", "modified_files", "path" and "reason", why the
// folder is compromised: "not_found" (its root is gone), "baseline_missing",
// "baseline_altered" or "changed". With the files named, the alert still says
// what it was about once the baseline has moved on.
nlohmann::json security_alert_data(const ProtectedPath& directory, const ScanResult& result);

// The security_alert of a compromised directory, appended to `chain`.
Result<void> append_security_alert(WatchedChain& chain, const ProtectedPath& directory,
                                   const ScanResult& result, Clock& clock);

}  // namespace oh
