/*
 * Builds the integrity report from the state and renders it as pretty JSON or as a multi-line
 * debug record, and picks the report's format and default file name.
 */
#include "commands/integrity_report.h"

#include "core/json/writer.h"
#include "core/text/debug_form.h"

namespace oh {

IntegrityReport IntegrityReport::of(const AppState& state, bool chain_valid, const DateTime& generated_at) {
    // Copies the protected directories, the status and the last scan time out of the state, so the
    // report stays the same when the state changes later.
    return IntegrityReport{generated_at, state.protected_paths, state.integrity_status, state.last_scan_time,
                           chain_valid};
}

std::string IntegrityReport::to_json_pretty() const {
    std::string out = "{\n  \"generated_at\": \"";
    out += generated_at.to_rfc3339();
    out += "\",\n  \"protected_paths\": ";
    // The directory list is already pretty JSON and is nested here with the two-space indent of
    // this level.
    json::append_nested_pretty(out, ProtectedPath::list_to_json_pretty(protected_paths), "  ");
    out += ",\n  \"integrity_status\": \"";
    out += json_name(integrity_status);
    out += "\",\n  \"last_scan_time\": ";
    // When there has been no full scan yet, JSON null is written instead of a quoted time.
    out += last_scan_time ? "\"" + last_scan_time->to_rfc3339() + "\"" : std::string("null");
    out += ",\n  \"event_chain_valid\": ";
    out += event_chain_valid ? "true" : "false";
    out += "\n}";
    return out;
}

std::string IntegrityReport::fmt_debug() const {
    std::vector<DebugForm::Member> members;
    members.emplace_back("generated_at", DebugForm::date_time(generated_at));
    members.emplace_back("protected_paths", DebugForm::list_of(protected_paths, [](const ProtectedPath& path) {
                             return DebugForm::preformatted(path.fmt_debug(), path.fmt_debug_multiline());
                         }));
    members.emplace_back("integrity_status", DebugForm::atom(std::string(debug_name(integrity_status))));
    members.emplace_back("last_scan_time", DebugForm::optional(last_scan_time, DebugForm::date_time));
    members.emplace_back("event_chain_valid", DebugForm::boolean(event_chain_valid));
    return DebugForm::record("IntegrityReport", std::move(members)).multi_line();
}

bool report_format_is_json(std::string_view format) { return format == "json"; }

std::string default_report_file_name(const DateTime& now, bool json) {
    // The time is formatted in UTC with only an underscore as separator, so the names of
    // successive reports sort by time; only the extension depends on `json`.
    return "ostrivan_report_" + format_utc(now, "%Y%m%d_%H%M%S") + (json ? ".json" : ".txt");
}

}  // namespace oh
