// The integrity report that export_report writes: when it was made, every
// protected directory with its last recorded scan, the overall status, the time
// of the last full scan and whether the chain was last found valid. Two file
// forms: pretty JSON, and the multi-line debug text.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/records.h"
#include "core/storage/app_state.h"
#include "core/text/datetime.h"

namespace oh {

struct IntegrityReport {
    DateTime generated_at;
    std::vector<ProtectedPath> protected_paths;
    IntegrityStatus integrity_status = IntegrityStatus::Unknown;
    std::optional<DateTime> last_scan_time;
    bool event_chain_valid = true;

    // `chain_valid` as the run tells it (see event_chain_valid in shared_state.h).
    static IntegrityReport of(const AppState& state, bool chain_valid, const DateTime& generated_at);

    std::string to_json_pretty() const;
    std::string fmt_debug() const;  // the multi-line debug form
};

// "json" exactly selects the JSON form; every other text the text form.
bool report_format_is_json(std::string_view format);

// ostrivan_report_<%Y%m%d_%H%M%S of `now`>.<json|txt>
std::string default_report_file_name(const DateTime& now, bool json);

}  // namespace oh
