#include "core/integrity/baseline_check.h"

#include "core/integrity/merkle.h"

namespace oh {

BaselineState check_baseline(const ProtectedPath& record, const std::vector<FileEntry>* manifest) {
    if (!record.last_scan) return BaselineState::Intact;
    if (manifest == nullptr) return BaselineState::Missing;
    // The count first: a root pairs an odd last digest with itself, so a list
    // with its last entry doubled has the same root.
    if (manifest->size() != record.file_count || merkle_root_of_entries(*manifest) != record.merkle_root)
        return BaselineState::Altered;
    return BaselineState::Intact;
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
    return "intact";
}

}  // namespace oh
