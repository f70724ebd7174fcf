/*
 * Compares a folder's stored manifest with what its record says it should be: by entries digest
 * when the record has one, else by file count and merkle root. accepts_manifest_described_by
 * applies the same rule with a second record standing for the manifest, and json_name gives each
 * state's stored name.
 */
#include "core/integrity/baseline_check.h"

#include "core/integrity/entries_digest.h"
#include "core/integrity/merkle.h"

namespace oh {

BaselineState check_baseline(const ProtectedPath& record, const std::vector<FileEntry>* manifest,
                             std::optional<std::string>* manifest_digest) {
    // A record never scanned expects nothing, so any manifest, or none, passes.
    if (!record.last_scan) return BaselineState::Intact;
    if (manifest == nullptr) return BaselineState::Missing;
    if (record.entries_digest) {
        std::string digest = entries_digest(*manifest);
        // The right-hand test compares with an optional: an absent previous digest never matches.
        const bool accepted = digest == *record.entries_digest || digest == record.previous_entries_digest;
        if (manifest_digest) *manifest_digest = std::move(digest);
        return accepted ? BaselineState::Intact : BaselineState::Altered;
    }
    // The count first: a root pairs an odd last digest with itself, so a list
    // with its last entry doubled has the same root.
    if (manifest->size() != record.file_count || merkle_root_of_entries(*manifest) != record.merkle_root)
        return BaselineState::Altered;
    return BaselineState::Intact;
}

bool accepts_manifest_described_by(const ProtectedPath& record, const ProtectedPath& description) {
    if (!record.last_scan) return true;
    if (record.entries_digest) {
        return description.entries_digest && (*description.entries_digest == *record.entries_digest ||
                                              description.entries_digest == record.previous_entries_digest);
    }
    return description.file_count == record.file_count && description.merkle_root == record.merkle_root;
}

std::string_view json_name(BaselineState state) {
    switch (state) {
        case BaselineState::Intact:
            return "intact";
        case BaselineState::Missing:
            return "missing";
        case BaselineState::Altered:
            return "altered";
    }
    // Reached only for a value outside the three enumerators.
    return "intact";
}

}  // namespace oh
