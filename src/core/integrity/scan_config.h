// The options of one directory walk. Every walk the program makes uses
// ScanConfig::standard: files over 100 MiB are left out, links below the root
// are not followed, and the exclusion patterns are the user's; the scans add
// the program's own folders and files as places left out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/io/file_identity.h"

namespace oh {

// 100 MiB: a file of exactly this size is still scanned, one byte more is not.
inline constexpr uint64_t kMaxScannedFileSize = 104857600;

// A scan lists at most this many changed files (the counts stay exact): enough
// for a mass change (ransomware, a bad update) to be seen file by file, while a
// reply stays bounded, about 20 MB of JSON at the cap. Modified and deleted
// files are kept before new ones (listed_changes.h).
inline constexpr size_t kMaxListedChanges = 100000;

// An alert names at most this many changed files (its counts stay exact): each
// kind of change present gets a fair share of them (change_selection.h), so the
// files that compromised a folder are named however many changes of another
// kind surround them, and a folder that changes a lot on every scan adds about
// 30 KB to the audit trail per alert.
inline constexpr size_t kMaxAlertedChanges = 100;

struct ScanConfig {
    std::optional<uint64_t> max_file_size;      // a file larger than this is left out
    std::vector<std::string> exclude_patterns;  // tested in order by should_exclude
    bool follow_symlinks = false;               // links below the root; the root is always followed
    // Threads that hash files: 0 is one per logical processor, 1 hashes on the
    // walking thread; fewer under a tight open-file limit. The outcome is the
    // same for every count.
    unsigned hash_threads = 0;
    size_t max_listed_changes = kMaxListedChanges;
    size_t max_alerted_changes = kMaxAlertedChanges;
    // A folder's first scan records its baseline: every file is new, and
    // listing them all would only repeat the baseline (and hold it twice).
    bool list_new_files = true;
    // Left out without a word wherever they show up below the root, however
    // reached (a second mount, a link, a hard link): a folder among them is not
    // entered, as an excluded one is (a root that is one of them walks empty),
    // and a file among them is not hashed. Asked for when each walk starts, not
    // once per scan: a file replaced by a rename since is another file. The
    // scans leave out the program's own folders and files, which change with
    // every scan.
    std::function<std::vector<FileIdentity>()> left_out;
    // A root that is not a directory cannot be examined (PathNotFound): a
    // folder that was scanned as one and is a file now is gone, not a new file.
    bool root_must_be_directory = false;

    static ScanConfig standard(std::vector<std::string> exclude_patterns) {
        ScanConfig config;
        config.max_file_size = kMaxScannedFileSize;
        config.exclude_patterns = std::move(exclude_patterns);
        return config;
    }
};

}  // namespace oh
