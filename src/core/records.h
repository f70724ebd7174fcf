// The shared records of the data files, the replies and the report, with their
// JSON forms: compact (replies), pretty (data files), and readers from JSON text
// (failures carry " at line L column C") or from an already parsed value
// (failures carry no position).
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/error.h"
#include "core/text/datetime.h"

namespace oh {

namespace json {
class JsonWriter;
}

enum class IntegrityStatus { Verified, Compromised, Unknown, Scanning };
enum class FileStatus { Verified, Modified, New, Deleted, Unknown };

std::string_view json_name(IntegrityStatus status);  // "verified" ...
std::string_view debug_name(IntegrityStatus status);  // "Verified" ...
std::string_view json_name(FileStatus status);

// Exact, case-sensitive match on the JSON name.
std::optional<IntegrityStatus> integrity_status_from_name(std::string_view name);
std::optional<FileStatus> file_status_from_name(std::string_view name);

struct Settings {
    bool auto_scan = false;
    uint32_t scan_interval_minutes = 60;
    bool notify_on_change = true;
    bool notify_on_scan_complete = true;
    std::vector<std::string> exclude_patterns;
    std::string hash_algorithm = "sha256";
    bool preserve_event_chain = true;
    uint64_t max_event_history = 10000;

    static Settings defaults();

    std::string to_json() const;         // compact
    std::string to_json_pretty() const;  // settings.json
    void write_json(json::JsonWriter& out) const;  // as one value inside a larger text
    static Result<Settings> from_json(std::string_view text);
    static std::expected<Settings, std::string> from_json_value(const nlohmann::json& value);

    friend bool operator==(const Settings&, const Settings&) = default;
};

struct ProtectedPath {
    std::string id;
    std::string path;
    DateTime added_at;
    std::optional<DateTime> last_scan;
    uint64_t file_count = 0;
    IntegrityStatus status = IntegrityStatus::Unknown;
    std::optional<std::string> merkle_root;
    // Added after the first files were written: absent (null) in those, which
    // still read; see core/integrity/entries_digest.h and scan_recording.h.
    std::optional<std::string> entries_digest = std::nullopt;           // of the stored manifest's names and hashes
    std::optional<std::string> previous_entries_digest = std::nullopt;  // of the baseline before the last recorded scan
    std::optional<bool> baseline_only = std::nullopt;                   // the last recorded scan was the first
    std::optional<std::string> last_scan_error = std::nullopt;          // the last scan failed, with this error
    std::optional<DateTime> last_failed_scan = std::nullopt;            // when that failed scan ran

    std::string to_json() const;
    std::string to_json_pretty() const;
    void write_json(json::JsonWriter& out) const;
    // The debug forms show the members before `entries_digest` only.
    std::string fmt_debug() const;            // one-line debug form
    std::string fmt_debug_multiline() const;  // multi-line debug form, at the start of a line

    static std::string list_to_json(const std::vector<ProtectedPath>& list);
    static std::string list_to_json_pretty(const std::vector<ProtectedPath>& list);  // protected_paths.json
    static Result<std::vector<ProtectedPath>> list_from_json(std::string_view text);

    friend bool operator==(const ProtectedPath&, const ProtectedPath&) = default;
};

struct FileEntry {
    std::string path;
    std::string relative_path;
    std::string hash;
    uint64_t size = 0;
    DateTime modified;
    FileStatus status = FileStatus::Unknown;
    // Only for a file whose path is not valid UTF-8: the path's bytes in the
    // reversible form of core/integrity/entry_name.h, since `path` and
    // `relative_path` then hold lossy text that other names may share.
    std::optional<std::string> raw_path = std::nullopt;

    std::string to_json_pretty() const;
    void write_json(json::JsonWriter& out) const;
    static std::string list_to_json_pretty(const std::vector<FileEntry>& list);  // a manifest file
    // The same text handed to `sink` in pieces of about 64 KiB; stops at the
    // sink's first failure.
    static Result<void> write_list_pretty(const std::vector<FileEntry>& list,
                                          const std::function<Result<void>(std::string_view)>& sink);
    static Result<std::vector<FileEntry>> list_from_json(std::string_view text);

    friend bool operator==(const FileEntry&, const FileEntry&) = default;
};

}  // namespace oh
