// The kinds and severities of chain events, each with its three names: the
// JSON name stored in event_chain.json, the CamelCase name used in the event
// hash text and the statistics, and the lower-case summary name shown to the page.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace oh {

enum class EventType {
    AppStart,
    AppShutdown,
    PathAdded,
    PathRemoved,
    ScanStarted,
    ScanCompleted,
    FileModified,
    FileAdded,
    FileDeleted,
    SettingsChanged,
    ChainVerified,
    SecurityAlert,
    ManifestSigned,
    Info,
};

enum class Severity { Info, Warning, Error, Critical };

// Every variant, in declaration order (the order of "expected one of" lists).
inline constexpr std::array<EventType, 14> all_event_types = {
    EventType::AppStart,     EventType::AppShutdown,     EventType::PathAdded,     EventType::PathRemoved,
    EventType::ScanStarted,  EventType::ScanCompleted,   EventType::FileModified,  EventType::FileAdded,
    EventType::FileDeleted,  EventType::SettingsChanged, EventType::ChainVerified, EventType::SecurityAlert,
    EventType::ManifestSigned, EventType::Info,
};
inline constexpr std::array<Severity, 4> all_severities = {Severity::Info, Severity::Warning, Severity::Error,
                                                           Severity::Critical};

std::string_view json_name(EventType type);     // "scan_completed"
std::string_view debug_name(EventType type);    // "ScanCompleted"
std::string_view summary_name(EventType type);  // "scancompleted"

std::string_view json_name(Severity severity);     // "warning"
std::string_view debug_name(Severity severity);    // "Warning"
std::string_view summary_name(Severity severity);  // "warning"

// Exact, case-sensitive match on the JSON name.
std::optional<EventType> event_type_from_json_name(std::string_view name);
std::optional<Severity> severity_from_json_name(std::string_view name);

}  // namespace oh
