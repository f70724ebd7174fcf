/*
 * Tests an Ed25519 signing key built from a seed: two fixed vectors pin the seed, the derived
 * public key and the exact signature bytes. Further tests check that a key restored from its own
 * seed signs identically, that altered, foreign or malformed signatures are refused, and that
 * copies of one key sign the same text from several threads. Two helpers turn the hex vector text
 * into a seed and a base64 signature back into hex, so every comparison is made on hex text.
 */
#include "core/crypto/signing_key.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "core/crypto/base64.h"
#include "core/crypto/digest.h"

namespace oh {
namespace {

// Reads two hex digits per seed byte, so the text must hold at least twice the seed size in
// characters. Non-hex text makes std::stoi throw.
SigningKey::Seed seed_from_hex(std::string_view hex) {
    SigningKey::Seed seed{};
    for (size_t i = 0; i < seed.size(); ++i)
        seed[i] = static_cast<uint8_t>(std::stoi(std::string(hex.substr(2 * i, 2)), nullptr, 16));
    return seed;
}

// Decodes the base64 signature and re-encodes it as hex, so it can be compared with a vector's hex
// text.
std::string hex_of_base64(std::string_view text) {
    return to_hex(base64_decode(text).value());
}

struct Rfc8032Case {
    const char* name;
    const char* seed;
    const char* public_key;
    std::string message;
    const char* signature;
};

void PrintTo(const Rfc8032Case& c, std::ostream* os) {
    *os << c.name;
}

class Ed25519Vectors : public ::testing::TestWithParam<Rfc8032Case> {};

TEST_P(Ed25519Vectors, DerivesThePublicKeyAndSigns) {
    const Rfc8032Case& c = GetParam();
    const SigningKey key = signing_key_from_bytes(seed_from_hex(c.seed));
    EXPECT_EQ(to_hex(key.seed()), c.seed);
    EXPECT_EQ(to_hex(key.public_key()), c.public_key);
    const std::string signature = key.sign_base64(c.message);
    // A 64-byte signature takes 22 base64 groups of 4 characters each, 88 in all, with padding in
    // the last group.
    EXPECT_EQ(signature.size(), 88u);
    EXPECT_EQ(hex_of_base64(signature), c.signature);
    EXPECT_TRUE(key.verify_base64(c.message, signature));
    // The free function needs only the public key, so a signature can be checked without the seed.
    EXPECT_TRUE(verify_signature_base64(key.public_key(), c.message, signature));
}

INSTANTIATE_TEST_SUITE_P(
    Rfc8032, Ed25519Vectors,
    ::testing::Values(
        Rfc8032Case{
            "Test1", "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
            "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
            "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b4"
            "6bd25bf5f0595bbe24655141438e7a100b"},
        Rfc8032Case{
            "Test2", "4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
            "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "\x72",
            "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d"
            "8c387b2eaeb4302aeeb00d291612bb0c00"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SigningKey, SignsTheAsciiHexOfAHashTheSameWayEveryTime) {
    // Sixty-four '7' characters make every seed byte 0x77. Because Ed25519 signing is
    // deterministic, the restored key must produce the same signature text.
    const SigningKey key = signing_key_from_bytes(seed_from_hex(std::string(64, '7')));
    const SigningKey restored = signing_key_from_bytes(key.seed());
    const std::string hash = sha256_hex("event");
    EXPECT_EQ(key.sign_base64(hash), restored.sign_base64(hash));
    EXPECT_EQ(key.public_key(), restored.public_key());
}

TEST(SigningKey, RefusesAWrongOrMalformedSignature) {
    const SigningKey key = signing_key_from_bytes(seed_from_hex(std::string(64, '1')));
    const SigningKey other = signing_key_from_bytes(seed_from_hex(std::string(64, '2')));
    const std::string message = sha256_hex("m");
    const std::string good = key.sign_base64(message);
    std::string flipped = good;
    // Swapping in B when the character is A, and A otherwise, guarantees the text changes at index
    // 10.
    flipped[10] = flipped[10] == 'A' ? 'B' : 'A';
    // The bad inputs are an altered character, the other key's signature, empty text, text that is
    // not base64, 63 encoded bytes (one short of a signature) and a valid signature cut to 84
    // characters.
    for (const std::string& bad :
         {flipped, other.sign_base64(message), std::string(), std::string("not base64"),
          base64_encode(std::string(63, 'x')), good.substr(0, 84)}) {
        EXPECT_FALSE(key.verify_base64(message, bad)) << bad;
    }
    EXPECT_FALSE(key.verify_base64(sha256_hex("other"), good));
    EXPECT_FALSE(verify_signature_base64(other.public_key(), message, good));
}

TEST(SigningKey, CopiesAreIndependentAndUsableFromSeveralThreads) {
    std::vector<SigningKey> keys;
    {
        const SigningKey original = signing_key_from_bytes(seed_from_hex(std::string(64, 'a')));
        // The four copies outlive the original, which is destroyed at the end of the block, so
        // each copy must hold its own key.
        keys.assign(4, original);
    }
    // Assigning a different key and then copy-assigning keys[0] back checks that assignment
    // replaces the key fully.
    keys[1] = signing_key_from_bytes(seed_from_hex(std::string(64, 'b')));
    keys[1] = keys[0];
    const std::string expected = keys[0].sign_base64("x");
    std::vector<std::thread> threads;
    std::vector<std::string> results(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        // i is captured by value because the loop variable changes. Each thread writes only its
        // own slot in results, so the threads never write the same string.
        threads.emplace_back([&, i] {
            for (int round = 0; round < 50; ++round) results[i] = keys[i].sign_base64("x");
        });
    }
    for (auto& thread : threads) thread.join();
    // Every thread's last signature must equal the single-threaded one.
    for (const auto& result : results) EXPECT_EQ(result, expected);
}

}  // namespace
}  // namespace oh
