/*
 * Maps each event kind and severity to its three names through two constant tables indexed by the
 * enumerator's value, and turns a stored JSON name back into its enumerator by scanning the all_
 * arrays. Each table row must sit at its enumerator's position and the tables must be as long as
 * the enums, since names_of indexes them directly and a row out of place would give a kind its
 * neighbour's names.
 */
#include "core/events/event_kinds.h"

#include <cstddef>

namespace oh {
namespace {

struct Names {
    std::string_view json;
    std::string_view debug;
    std::string_view summary;
};

// Indexed by the enumerators' values, which follow declaration order.
constexpr std::array<Names, 14> event_type_names = {{
    {"app_start", "AppStart", "appstart"},
    {"app_shutdown", "AppShutdown", "appshutdown"},
    {"path_added", "PathAdded", "pathadded"},
    {"path_removed", "PathRemoved", "pathremoved"},
    {"scan_started", "ScanStarted", "scanstarted"},
    {"scan_completed", "ScanCompleted", "scancompleted"},
    {"file_modified", "FileModified", "filemodified"},
    {"file_added", "FileAdded", "fileadded"},
    {"file_deleted", "FileDeleted", "filedeleted"},
    {"settings_changed", "SettingsChanged", "settingschanged"},
    {"chain_verified", "ChainVerified", "chainverified"},
    {"security_alert", "SecurityAlert", "securityalert"},
    {"manifest_signed", "ManifestSigned", "manifestsigned"},
    {"info", "Info", "info"},
}};

constexpr std::array<Names, 4> severity_names = {{
    {"info", "Info", "info"},
    {"warning", "Warning", "warning"},
    {"error", "Error", "error"},
    {"critical", "Critical", "critical"},
}};

const Names& names_of(EventType type) { return event_type_names[static_cast<std::size_t>(type)]; }
const Names& names_of(Severity severity) { return severity_names[static_cast<std::size_t>(severity)]; }

}  // namespace

std::string_view json_name(EventType type) { return names_of(type).json; }
std::string_view debug_name(EventType type) { return names_of(type).debug; }
std::string_view summary_name(EventType type) { return names_of(type).summary; }

std::string_view json_name(Severity severity) { return names_of(severity).json; }
std::string_view debug_name(Severity severity) { return names_of(severity).debug; }
std::string_view summary_name(Severity severity) { return names_of(severity).summary; }

// A linear scan over the 14 kinds in declaration order. A name matching none of them gives
// nullopt, a differently cased one such as "Scan_Completed" included.
std::optional<EventType> event_type_from_json_name(std::string_view name) {
    for (EventType type : all_event_types) {
        if (json_name(type) == name) return type;
    }
    return std::nullopt;
}

// The same scan over the four severities, so "Warning" gives nullopt and only "warning" matches.
std::optional<Severity> severity_from_json_name(std::string_view name) {
    for (Severity severity : all_severities) {
        if (json_name(severity) == name) return severity;
    }
    return std::nullopt;
}

}  // namespace oh
