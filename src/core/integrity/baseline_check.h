// Whether a protected folder's stored baseline is still the one the program
// recorded. A scan records on the folder the file count and merkle root of the
// very list it stores as the manifest, so a folder that has been scanned (its
// record has a last scan) must have a manifest with that count and root.
//
// Without this, a manifest deleted while the program was stopped would make
// the next scan a silent first scan, and one whose hash (and size) of a changed
// file was written in would hide that change. Either is reported as a
// compromise.
//
// A record with an `entries_digest` (core/integrity/entries_digest.h) accepts
// a manifest whose digest is that one or its `previous_entries_digest`: the
// digest covers every entry's names and hash, so names exchanged between
// entries are an altered baseline too. The previous one is accepted because a
// scan's save is cut between its two files only as the record written first
// and the manifest still the one before it (see AppState::save): that manifest
// makes the next scan report the same changes again, so it hides nothing. A
// record written before the digest existed is checked by its count and merkle
// root, which cover the hashes in walk order but not the names.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records.h"

namespace oh {

enum class BaselineState {
    Intact,   // as recorded, or nothing recorded yet (a first scan)
    Missing,  // scanned before, but no manifest
    Altered,  // the manifest's count or root differs from the record's
};

// `manifest_digest`, when given, receives the manifest's entries_digest when
// the check computed it (a scanned record with a digest and a manifest).
BaselineState check_baseline(const ProtectedPath& record, const std::vector<FileEntry>* manifest,
                             std::optional<std::string>* manifest_digest = nullptr);

// Whether `record`, as it stands, would accept the manifest that `description`
// (the record saved with that manifest) describes: by its entries_digest when
// `record` has one, else by its count and root. A record never scanned accepts
// any. The same rule as check_baseline, without the manifest at hand.
bool accepts_manifest_described_by(const ProtectedPath& record, const ProtectedPath& description);

// "intact", "missing", "altered"
std::string_view json_name(BaselineState state);

}  // namespace oh
