// The merkle root of a directory's file digests, in walk order: pairs of nodes
// are joined left to right and the SHA-256 of the two hex texts put together
// is their parent; an odd last node is paired with itself. One digest is its
// own root; no digest gives no root. Digests are combined as given, unchecked.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace oh {

std::optional<std::string> compute_merkle_root(const std::vector<std::string>& digests);

}  // namespace oh
