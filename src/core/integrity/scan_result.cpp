/*
 * Turns scan results into compact JSON for replies. One shared writer emits a result's thirteen
 * reply members in their declaration order, and both the single-result form and the list form call
 * it on their own compact writer. Each element of a list therefore has the same shape as a lone
 * result.
 */
#include "core/integrity/scan.h"
#include "core/json/writer.h"

namespace oh {
namespace {

// alerted_changes, baseline and root_gone are not written because they are not part of the reply.
// A missing optional value is written as null rather than dropped, so every object carries every
// key.
void write_scan_result(json::JsonWriter& out, const ScanResult& result) {
    out.begin_object();
    out.key("path_id").string(result.path_id);
    out.key("path").string(result.path);
    out.key("status").string(json_name(result.status));
    out.key("total_files").unsigned_integer(result.total_files);
    out.key("verified_files").unsigned_integer(result.verified_files);
    out.key("modified_files").unsigned_integer(result.modified_files);
    out.key("new_files").unsigned_integer(result.new_files);
    out.key("deleted_files").unsigned_integer(result.deleted_files);
    out.key("merkle_root");
    result.merkle_root ? out.string(*result.merkle_root) : out.null();
    out.key("scan_duration_ms").unsigned_integer(result.scan_duration_ms);
    out.key("errors").begin_array();
    for (const std::string& error : result.errors) out.string(error);
    out.end_array();
    out.key("changed_files").begin_array();
    for (const FileChange& change : result.changed_files) {
        out.begin_object();
        out.key("path").string(change.path);
        out.key("change").string(json_name(change.change));
        out.key("previous_hash");
        // Each change object always has all four keys, with an absent hash written as null.
        change.previous_hash ? out.string(*change.previous_hash) : out.null();
        out.key("current_hash");
        change.current_hash ? out.string(*change.current_hash) : out.null();
        out.end_object();
    }
    out.end_array();
    out.key("changed_files_truncated").boolean(result.changed_files_truncated);
    out.end_object();
}

}  // namespace

std::string ScanResult::to_json() const {
    json::JsonWriter out(json::Style::Compact);
    write_scan_result(out, *this);
    return out.take();
}

std::string ScanResult::list_to_json(const std::vector<ScanResult>& results) {
    json::JsonWriter out(json::Style::Compact);
    out.begin_array();
    // An empty list gives an empty JSON array, not null.
    for (const ScanResult& result : results) write_scan_result(out, result);
    out.end_array();
    return out.take();
}

}  // namespace oh
