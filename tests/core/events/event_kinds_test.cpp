/*
 * Pins the three names each event type carries (snake_case JSON, CamelCase debug, lowercase
 * summary) and the names each severity carries. It checks that all_event_types and all_severities
 * list the kinds in the same order as these tables. It also checks that parsing a JSON name
 * returns the matching kind and that parsing accepts only exact JSON names.
 */
#include <gtest/gtest.h>

#include "core/events/event_kinds.h"

namespace oh {
namespace {

TEST(EventKinds, EventTypeNames) {
    struct Case {
        EventType type;
        const char* json;
        const char* debug;
        const char* summary;
    };
    const Case cases[] = {
        {EventType::AppStart, "app_start", "AppStart", "appstart"},
        {EventType::AppShutdown, "app_shutdown", "AppShutdown", "appshutdown"},
        {EventType::PathAdded, "path_added", "PathAdded", "pathadded"},
        {EventType::PathRemoved, "path_removed", "PathRemoved", "pathremoved"},
        {EventType::ScanStarted, "scan_started", "ScanStarted", "scanstarted"},
        {EventType::ScanCompleted, "scan_completed", "ScanCompleted", "scancompleted"},
        {EventType::FileModified, "file_modified", "FileModified", "filemodified"},
        {EventType::FileAdded, "file_added", "FileAdded", "fileadded"},
        {EventType::FileDeleted, "file_deleted", "FileDeleted", "filedeleted"},
        {EventType::SettingsChanged, "settings_changed", "SettingsChanged", "settingschanged"},
        {EventType::ChainVerified, "chain_verified", "ChainVerified", "chainverified"},
        {EventType::SecurityAlert, "security_alert", "SecurityAlert", "securityalert"},
        {EventType::ManifestSigned, "manifest_signed", "ManifestSigned", "manifestsigned"},
        {EventType::Info, "info", "Info", "info"},
    };
    // Asserting the count first keeps all_event_types[i] in range, and makes a kind added without
    // a row here fail.
    ASSERT_EQ(std::size(cases), all_event_types.size());
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(all_event_types[i], c.type);
        EXPECT_EQ(json_name(c.type), c.json);
        EXPECT_EQ(debug_name(c.type), c.debug);
        // Summary names are the debug names lowercased with nothing inserted, so ScanCompleted
        // gives scancompleted.
        EXPECT_EQ(summary_name(c.type), c.summary);
        // Each JSON name must parse back to the kind it was produced from.
        EXPECT_EQ(event_type_from_json_name(c.json), c.type);
    }
}

TEST(EventKinds, SeverityNames) {
    struct Case {
        Severity severity;
        const char* json;
        const char* debug;
    };
    const Case cases[] = {
        {Severity::Info, "info", "Info"},
        {Severity::Warning, "warning", "Warning"},
        {Severity::Error, "error", "Error"},
        {Severity::Critical, "critical", "Critical"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(all_severities[i], c.severity);
        EXPECT_EQ(json_name(c.severity), c.json);
        EXPECT_EQ(debug_name(c.severity), c.debug);
        // For severities, the summary name is the JSON name itself.
        EXPECT_EQ(summary_name(c.severity), c.json);
        EXPECT_EQ(severity_from_json_name(c.json), c.severity);
    }
}

TEST(EventKinds, JsonNamesMatchExactly) {
    // A different case, a trailing space, an empty string or the summary form each yields an empty
    // result.
    for (const char* name : {"App_start", "AppStart", "app_start ", "", "appstart"}) {
        EXPECT_FALSE(event_type_from_json_name(name)) << name;
    }
    // Severity parsing also rejects the debug name, an all-capitals form and an abbreviation.
    for (const char* name : {"Info", "INFO", "warn"}) EXPECT_FALSE(severity_from_json_name(name)) << name;
}

}  // namespace
}  // namespace oh
