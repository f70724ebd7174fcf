/*
 * Describes the Settings, ProtectedPath and FileEntry records as constant tables of named JSON
 * fields, each tying a member to a value type from core/json/typed.h. Every to_json, from_json and
 * list call runs through the generic helpers there with the matching table. The status enums map
 * to and from lower-case JSON names by scanning the all_* arrays, and read errors become AppError
 * through as_result. write_list_pretty streams a long list of file entries to a sink in pieces
 * instead of building one string.
 */
#include "core/records.h"

#include <array>

#include <nlohmann/json.hpp>

#include "core/json/typed.h"
#include "core/text/debug_form.h"

namespace oh {

namespace {

// The Enum value types and the *_from_name lookups both scan these arrays, so a status missing
// here is never read back from its name.
constexpr std::array<IntegrityStatus, 4> all_integrity_statuses = {
    IntegrityStatus::Verified, IntegrityStatus::Compromised, IntegrityStatus::Unknown, IntegrityStatus::Scanning};
constexpr std::array<FileStatus, 5> all_file_statuses = {FileStatus::Verified, FileStatus::Modified, FileStatus::New,
                                                         FileStatus::Deleted, FileStatus::Unknown};

using IntegrityStatusCodec = json::Enum<IntegrityStatus, all_integrity_statuses>;
using FileStatusCodec = json::Enum<FileStatus, all_file_statuses>;

constexpr json::Field settings_fields[] = {
    json::field<&Settings::auto_scan, json::Bool>("auto_scan"),
    json::field<&Settings::scan_interval_minutes, json::U32>("scan_interval_minutes"),
    json::field<&Settings::notify_on_change, json::Bool>("notify_on_change"),
    json::field<&Settings::notify_on_scan_complete, json::Bool>("notify_on_scan_complete"),
    json::field<&Settings::exclude_patterns, json::StringList>("exclude_patterns"),
    json::field<&Settings::hash_algorithm, json::String>("hash_algorithm"),
    json::field<&Settings::preserve_event_chain, json::Bool>("preserve_event_chain"),
    json::field<&Settings::max_event_history, json::U64>("max_event_history"),
};
constexpr json::Record<Settings> settings_record{"struct Settings", settings_fields};

constexpr json::Field protected_path_fields[] = {
    json::field<&ProtectedPath::id, json::String>("id"),
    json::field<&ProtectedPath::path, json::String>("path"),
    json::field<&ProtectedPath::added_at, json::Time>("added_at"),
    json::field<&ProtectedPath::last_scan, json::Optional<json::Time>>("last_scan"),
    json::field<&ProtectedPath::file_count, json::U64>("file_count"),
    json::field<&ProtectedPath::status, IntegrityStatusCodec>("status"),
    json::field<&ProtectedPath::merkle_root, json::Optional<json::String>>("merkle_root"),
    json::field<&ProtectedPath::entries_digest, json::Appended<json::String>>("entries_digest"),
    json::field<&ProtectedPath::previous_entries_digest, json::Appended<json::String>>("previous_entries_digest"),
    json::field<&ProtectedPath::baseline_only, json::Appended<json::Bool>>("baseline_only"),
    json::field<&ProtectedPath::last_scan_error, json::Appended<json::String>>("last_scan_error"),
    json::field<&ProtectedPath::last_failed_scan, json::Appended<json::Time>>("last_failed_scan"),
};
constexpr json::Record<ProtectedPath> protected_path_record{"struct ProtectedPath", protected_path_fields};

constexpr json::Field file_entry_fields[] = {
    json::field<&FileEntry::path, json::String>("path"),
    json::field<&FileEntry::relative_path, json::String>("relative_path"),
    json::field<&FileEntry::hash, json::String>("hash"),
    json::field<&FileEntry::size, json::U64>("size"),
    json::field<&FileEntry::modified, json::Time>("modified"),
    json::field<&FileEntry::status, FileStatusCodec>("status"),
    json::field<&FileEntry::raw_path, json::Extension<json::String>>("raw_path"),
};
constexpr json::Record<FileEntry> file_entry_record{"struct FileEntry", file_entry_fields};

// Turns the json layer's error into the program's AppError and passes a success value through
// unchanged.
template <class T>
Result<T> as_result(std::expected<T, json::JsonError> read) {
    if (!read) return fail(read.error().to_app_error());
    return std::move(*read);
}

// Only the first seven fields appear in the debug form; the digests, baseline_only and the
// failed-scan fields are left out.
DebugForm protected_path_debug_form(const ProtectedPath& path) {
    auto time = [](const DateTime& value) { return DebugForm::date_time(value); };
    auto text = [](const std::string& value) { return DebugForm::text(value); };
    return DebugForm::record("ProtectedPath",
                             {
                                 {"id", DebugForm::text(path.id)},
                                 {"path", DebugForm::text(path.path)},
                                 {"added_at", DebugForm::date_time(path.added_at)},
                                 {"last_scan", DebugForm::optional(path.last_scan, time)},
                                 {"file_count", DebugForm::number(path.file_count)},
                                 {"status", DebugForm::atom(std::string(debug_name(path.status)))},
                                 {"merkle_root", DebugForm::optional(path.merkle_root, text)},
                             });
}

}  // namespace

// The final return runs only for a value outside the enumerators, for example one cast from an
// integer, and maps it to "unknown".
std::string_view json_name(IntegrityStatus status) {
    switch (status) {
        case IntegrityStatus::Verified: return "verified";
        case IntegrityStatus::Compromised: return "compromised";
        case IntegrityStatus::Unknown: return "unknown";
        case IntegrityStatus::Scanning: return "scanning";
    }
    return "unknown";
}

std::string_view debug_name(IntegrityStatus status) {
    switch (status) {
        case IntegrityStatus::Verified: return "Verified";
        case IntegrityStatus::Compromised: return "Compromised";
        case IntegrityStatus::Unknown: return "Unknown";
        case IntegrityStatus::Scanning: return "Scanning";
    }
    return "Unknown";
}

std::string_view json_name(FileStatus status) {
    switch (status) {
        case FileStatus::Verified: return "verified";
        case FileStatus::Modified: return "modified";
        case FileStatus::New: return "new";
        case FileStatus::Deleted: return "deleted";
        case FileStatus::Unknown: return "unknown";
    }
    return "unknown";
}

// Exact, case-sensitive match against json_name: "verified" gives Verified, while "Verified" gives
// nullopt.
std::optional<IntegrityStatus> integrity_status_from_name(std::string_view name) {
    for (IntegrityStatus status : all_integrity_statuses)
        if (json_name(status) == name) return status;
    return std::nullopt;
}

std::optional<FileStatus> file_status_from_name(std::string_view name) {
    for (FileStatus status : all_file_statuses)
        if (json_name(status) == name) return status;
    return std::nullopt;
}

// ---- Settings ------------------------------------------------------------------

Settings Settings::defaults() {
    Settings settings;
    // Every other default comes from the members' own initialisers; only the exclude patterns are
    // set here.
    settings.exclude_patterns = {"*.tmp", "*.log", "*.bak", "node_modules", ".git", "__pycache__", "*.pyc"};
    return settings;
}

// The compact and pretty forms differ only in the Style passed; the fields and their order come
// from the same table.
std::string Settings::to_json() const { return json::record_to_text(settings_record, *this, json::Style::Compact); }

std::string Settings::to_json_pretty() const {
    return json::record_to_text(settings_record, *this, json::Style::Pretty);
}

void Settings::write_json(json::JsonWriter& out) const { json::write_record(out, settings_record, *this); }

// from_json returns an AppError, while from_json_value returns the display text of the same json
// error.
Result<Settings> Settings::from_json(std::string_view text) {
    return as_result(json::record_from_text(text, settings_record));
}

std::expected<Settings, std::string> Settings::from_json_value(const nlohmann::json& value) {
    auto read = json::record_from_value(value, settings_record);
    if (!read) return std::unexpected(read.error().display());
    return std::move(*read);
}

// ---- ProtectedPath -------------------------------------------------------------

std::string ProtectedPath::to_json() const {
    return json::record_to_text(protected_path_record, *this, json::Style::Compact);
}

std::string ProtectedPath::to_json_pretty() const {
    return json::record_to_text(protected_path_record, *this, json::Style::Pretty);
}

void ProtectedPath::write_json(json::JsonWriter& out) const { json::write_record(out, protected_path_record, *this); }

// One-line and multi-line debug text both come from a DebugForm tree that is built anew on each
// call.
std::string ProtectedPath::fmt_debug() const { return protected_path_debug_form(*this).one_line(); }

std::string ProtectedPath::fmt_debug_multiline() const { return protected_path_debug_form(*this).multi_line(); }

std::string ProtectedPath::list_to_json(const std::vector<ProtectedPath>& list) {
    return json::list_to_text(protected_path_record, list, json::Style::Compact);
}

std::string ProtectedPath::list_to_json_pretty(const std::vector<ProtectedPath>& list) {
    return json::list_to_text(protected_path_record, list, json::Style::Pretty);
}

Result<std::vector<ProtectedPath>> ProtectedPath::list_from_json(std::string_view text) {
    return as_result(json::list_from_text(text, protected_path_record));
}

// ---- FileEntry -----------------------------------------------------------------

std::string FileEntry::to_json_pretty() const {
    return json::record_to_text(file_entry_record, *this, json::Style::Pretty);
}

void FileEntry::write_json(json::JsonWriter& out) const { json::write_record(out, file_entry_record, *this); }

std::string FileEntry::list_to_json_pretty(const std::vector<FileEntry>& list) {
    return json::list_to_text(file_entry_record, list, json::Style::Pretty);
}

Result<void> FileEntry::write_list_pretty(const std::vector<FileEntry>& list,
                                          const std::function<Result<void>(std::string_view)>& sink) {
    // A piece is sent once the buffer reaches 64 KiB. One entry can push past that, hence the
    // extra 1024 bytes reserved. Clearing the text keeps the writer's nesting state, so the next
    // entry still gets its leading comma and indent.
    constexpr size_t kPieceSize = 65'536;
    json::JsonWriter out(json::Style::Pretty, kPieceSize + 1024);
    out.begin_array();
    for (const FileEntry& entry : list) {
        entry.write_json(out);
        if (out.text().size() >= kPieceSize) {
            // A failing sink stops the write and its error is returned; pieces already passed stay
            // with the sink.
            if (Result<void> passed = sink(out.text()); !passed) return passed;
            out.clear_text();
        }
    }
    // The last piece holds the closing bracket, and for an empty list the whole "[]", so the sink
    // is called at least once.
    out.end_array();
    return sink(out.text());
}

Result<std::vector<FileEntry>> FileEntry::list_from_json(std::string_view text) {
    return as_result(json::list_from_text(text, file_entry_record));
}

}  // namespace oh
