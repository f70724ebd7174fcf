/*
 * Checks compute_merkle_root over hex digest texts: nodes are paired left to right and each pair's
 * concatenated texts hashed, an odd node out is paired with itself, and a single digest is the
 * root as it stands.
 */
#include "core/integrity/merkle.h"

#include <gtest/gtest.h>

#include "core/crypto/digest.h"

namespace oh {
namespace {

std::string H(const std::string& text) {
    return sha256_hex(text);
}

struct MerkleCase {
    size_t count;
    std::string expected;  // built from the digests h0.. below
};

const std::vector<std::string> kDigests = {H("a"), H("b"), H("c"), H("d"), H("e")};
const std::string& h0 = kDigests[0];
const std::string& h1 = kDigests[1];
const std::string& h2 = kDigests[2];
const std::string& h3 = kDigests[3];
const std::string& h4 = kDigests[4];

class MerkleShapes : public ::testing::TestWithParam<MerkleCase> {};

TEST_P(MerkleShapes, PairsLeftToRightAndPairsAnOddNodeWithItself) {
    const MerkleCase& c = GetParam();
    std::vector<std::string> digests(kDigests.begin(), kDigests.begin() + static_cast<long>(c.count));
    EXPECT_EQ(compute_merkle_root(digests), c.expected);
}

// For five digests, level one gives H(h0h1), H(h2h3) and H(h4h4); that third node is again odd at
// level two and pairs with itself before the final pair is hashed.
INSTANTIATE_TEST_SUITE_P(
    Counts, MerkleShapes,
    ::testing::Values(MerkleCase{1, h0}, MerkleCase{2, H(h0 + h1)}, MerkleCase{3, H(H(h0 + h1) + H(h2 + h2))},
                      MerkleCase{4, H(H(h0 + h1) + H(h2 + h3))},
                      MerkleCase{5, H(H(H(h0 + h1) + H(h2 + h3)) + H(H(h4 + h4) + H(h4 + h4)))}),
    [](const ::testing::TestParamInfo<MerkleCase>& info) {
        return std::to_string(info.param.count) + "_digests";
    });

TEST(Merkle, NoDigestsGiveNoRoot) {
    // An empty list yields nullopt rather than a hash of nothing.
    EXPECT_EQ(compute_merkle_root({}), std::nullopt);
}

TEST(Merkle, OrderMattersAndTextsAreCombinedUnchecked) {
    EXPECT_NE(compute_merkle_root({h0, h1}), compute_merkle_root({h1, h0}));
    // The hex texts are hashed, not the bytes they spell.
    EXPECT_EQ(compute_merkle_root({"x", "Y"}), H("xY"));
}

}  // namespace
}  // namespace oh
