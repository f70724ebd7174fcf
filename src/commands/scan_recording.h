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
// is still put back and rewritten at the next save.
#pragma once

#include <functional>
#include <string>

#include "core/error.h"
#include "core/events/event_chain.h"
#include "core/integrity/scan.h"
#include "core/storage/app_state.h"

namespace oh {

class Clock;

// Appends the security_alert of a compromised directory.
using RaiseAlert = std::function<Result<void>(const ProtectedPath& directory, const ScanResult& result)>;

// The walk options of every scan: the user's exclusion patterns, and the
// program's own folders (own_folders.h) left out wherever they lie, by identity.
ScanConfig scan_config_for(const AppState& state);

// Scans the directory against its manifest in the state, taking over the
// entries that did not change.
Result<ScanOutcome> scan_directory(const ScanConfig& config, AppState& state, const ProtectedPath& directory);

// `outcome` comes from scan_directory for the same directory, with nothing
// changed in the state between the two. A folder whose root is gone is alerted
// and recorded compromised, its manifest, file count and merkle root kept.
Result<void> record_directory(AppState& state, const ProtectedPath& directory, ScanOutcome& outcome,
                              const RaiseAlert& raise_alert, Clock& clock);

// The security_alert of a compromised directory, appended to `chain`.
Result<void> append_security_alert(EventChain& chain, const ProtectedPath& directory,
                                   const ScanResult& result, const SigningKey* key, Clock& clock);

}  // namespace oh
