// The walk of one protected directory (or of a single file): one FileEntry per
// file, in walk order, with its SHA-256 digest, size and last-write time.
// Excluded entries are left out (an excluded directory is not entered), as are
// the config's left-out folders and files (a link to one of those files too),
// files over the size limit, and files that cannot be hashed (with a "Hash
// error for " line). Directories that cannot be
// listed give a "Walk error: " line and the walk goes on. Paths are joined with
// "/". Exclusion patterns are tested against the part of each path below the
// root (the entry's relative path), never against where the root itself lies.
//
// Everything is reached by name from open directories (directory_walker.h):
// no depth or path length hides a file, and no link is entered, not even one
// swapped in for a directory during the walk. A file is looked at before it is
// opened and opened only when it is a regular file (file_at.h): a FIFO or a
// device found in the tree is never opened (only one renamed over a plain
// file in the instant between the look and the open can be). It is opened
// once, and its content, size and time all come from that one descriptor.
//
// Files are hashed on ScanConfig::hash_threads threads while the walk goes on
// (fewer under a tight open-file limit, handle_budget.h); the list and the
// lines come out in walk order whatever the count.
//
// Fails with PathNotFound (the root text) when the root cannot be examined, is
// a directory that cannot be opened, or (root_must_be_directory) is no directory.
// Fails with the Io error of EMFILE or ENFILE ("Too many open files (os error
// 24)") when a directory or a file of the walk, the root included, cannot be
// opened for want of descriptors: a walk never answers without a part of the
// tree that was there.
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
