#include "core/integrity/merkle.h"

#include "core/crypto/digest.h"

namespace oh {

std::optional<std::string> compute_merkle_root(const std::vector<std::string>& digests) {
    if (digests.empty()) return std::nullopt;
    // Only the root is ever used, so each level is kept as its digest texts alone.
    std::vector<std::string> level = digests;
    std::string joined;
    while (level.size() > 1) {
        std::vector<std::string> parents;
        parents.reserve((level.size() + 1) / 2);
        for (size_t i = 0; i < level.size(); i += 2) {
            const std::string& left = level[i];
            const std::string& right = i + 1 < level.size() ? level[i + 1] : left;
            joined.assign(left);
            joined += right;
            parents.push_back(sha256_hex(joined));
        }
        level = std::move(parents);
    }
    return std::move(level.front());
}

}  // namespace oh
