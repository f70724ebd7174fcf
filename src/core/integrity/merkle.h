// The merkle root of a directory's file digests, in walk order: pairs of nodes
// are joined left to right and the SHA-256 of the two hex texts put together
// is their parent; an odd last node is paired with itself. One digest is its
// own root; no digest gives no root. Digests are combined as given, unchecked.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/records.h"

namespace oh {

std::optional<std::string> compute_merkle_root(const std::vector<std::string>& digests);

// The same over the entries' `hash` values, without copying them first.
std::optional<std::string> merkle_root_of_entries(const std::vector<FileEntry>& entries);
std::optional<std::string> merkle_root_of_entries(const std::vector<const FileEntry*>& entries);

}  // namespace oh
