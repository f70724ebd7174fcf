// The walk of one protected directory (or of a single file): one FileEntry per
// file, in walk order, with its SHA-256 digest, size and last-write time.
// Excluded entries are left out (an excluded directory is not entered), as are
// files over the size limit, and files that cannot be hashed (with a
// "Hash error for " line). Directories that cannot be listed give a
// "Walk error: " line and the walk goes on. Paths are joined with "/".
//
// Files are hashed on ScanConfig::hash_threads threads while the walk goes on;
// the list and the lines come out in walk order whatever the count. A file is
// opened once, and its size test, content, size and time all come from that
// one descriptor.
//
// Fails with PathNotFound (the root text) when the root cannot be examined.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/integrity/diagnostics.h"
#include "core/integrity/scan_config.h"
#include "core/records.h"

namespace oh {

// `expected_files` (the previous manifest's size, say) sizes the list up front:
// growing it step by step would hold two copies of it at the last step.
Result<std::vector<FileEntry>> walk_files(const ScanConfig& config, std::string_view root,
                                          const DiagnosticSink& diagnostics = write_diagnostic_to_stderr,
                                          size_t expected_files = 0);

// The same walk, handing each entry to `take` in walk order (on the calling
// thread) instead of keeping them, so that a caller can keep less.
Result<void> walk_entries(const ScanConfig& config, std::string_view root,
                          const std::function<void(FileEntry&& entry)>& take,
                          const DiagnosticSink& diagnostics = write_diagnostic_to_stderr);

}  // namespace oh
