// The digest a protected folder's record keeps of its stored manifest: SHA-256
// (64 lower-case hex characters) over every entry's names (`path`,
// `relative_path`, and `raw_path` when present) and `hash`, in list order.
//
// The merkle root covers the hashes alone, so a manifest whose entries had
// their names exchanged kept its root, and the files' contents could then be
// exchanged on disk unseen. This digest binds each name to its hash. Every
// text is framed by its length and the list by its count, so no two lists
// share the digested bytes. Sizes and times are left out: the scan compares
// them only to decide what to hash again.
#pragma once

#include <string>
#include <vector>

#include "core/records.h"

namespace oh {

// Throws DigestError (core/crypto/digest.h) when the crypto library fails.
std::string entries_digest(const std::vector<FileEntry>& entries);

}  // namespace oh
