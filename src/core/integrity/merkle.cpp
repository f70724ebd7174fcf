/*
 * A single template builds the root level by level. The three public functions differ only in how
 * the leaf at an index is read, by reference, so the leaves are never copied into a level.
 */
#include "core/integrity/merkle.h"

#include "core/crypto/digest.h"

namespace oh {
namespace {

// Only the root is ever used, so each level is kept as its digest texts alone;
// the leaves are read in place through `leaf`.
template <class Leaf>
std::optional<std::string> merkle_root(size_t count, Leaf&& leaf) {
    if (count == 0) return std::nullopt;
    // A lone digest is returned as it is, not hashed.
    if (count == 1) return std::string(leaf(0));
    std::string joined;
    // One buffer, reused for every pair, holds the two texts put together before hashing.
    const auto parent_of = [&joined](const std::string& left, const std::string& right) {
        joined.assign(left);
        joined += right;
        return sha256_hex(joined);
    };
    std::vector<std::string> level;
    level.reserve((count + 1) / 2);
    for (size_t i = 0; i < count; i += 2) {
        const std::string& left = leaf(i);
        // With three leaves a, b and c, this level is [H(a+b), H(c+c)], and the next pass hashes
        // those two joined into the root.
        level.push_back(parent_of(left, i + 1 < count ? leaf(i + 1) : left));
    }
    while (level.size() > 1) {
        std::vector<std::string> parents;
        parents.reserve((level.size() + 1) / 2);
        for (size_t i = 0; i < level.size(); i += 2) {
            const std::string& left = level[i];
            parents.push_back(parent_of(left, i + 1 < level.size() ? level[i + 1] : left));
        }
        level = std::move(parents);
    }
    // The loop ends with one node left, which is the root.
    return std::move(level.front());
}

}  // namespace

std::optional<std::string> compute_merkle_root(const std::vector<std::string>& digests) {
    return merkle_root(digests.size(), [&](size_t i) -> const std::string& { return digests[i]; });
}

std::optional<std::string> merkle_root_of_entries(const std::vector<FileEntry>& entries) {
    return merkle_root(entries.size(), [&](size_t i) -> const std::string& { return entries[i].hash; });
}

std::optional<std::string> merkle_root_of_entries(const std::vector<const FileEntry*>& entries) {
    return merkle_root(entries.size(), [&](size_t i) -> const std::string& { return entries[i]->hash; });
}

}  // namespace oh
