// The Ed25519 signing key (RFC 8032): its 32-byte secret seed and the public key
// derived from it. Only the seed is ever stored (protected); the public key is
// derived again whenever the key is made. Every copy wipes its own secret when
// it goes away. Signatures travel as standard padded Base64 (88 characters).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

using EVP_PKEY = struct evp_pkey_st;

namespace oh {

class SigningKey {
public:
    static constexpr size_t kSeedSize = 32;
    static constexpr size_t kPublicKeySize = 32;
    static constexpr size_t kSignatureSize = 64;

    using Seed = std::array<uint8_t, kSeedSize>;
    using PublicKey = std::array<uint8_t, kPublicKeySize>;
    using Signature = std::array<uint8_t, kSignatureSize>;

    explicit SigningKey(std::span<const uint8_t, kSeedSize> seed);
    SigningKey(const SigningKey& other);
    SigningKey& operator=(const SigningKey& other);
    ~SigningKey();

    // The secret seed, for storing it protected; never log or show it.
    std::span<const uint8_t, kSeedSize> seed() const { return seed_; }
    const PublicKey& public_key() const { return public_key_; }

    Signature sign(std::span<const uint8_t> message) const;
    // Base64 of the signature of the message's bytes.
    std::string sign_base64(std::string_view message) const;
    // Whether `signature_base64` is a valid signature of `message` under this key.
    bool verify_base64(std::string_view message, std::string_view signature_base64) const;

private:
    Seed seed_;
    PublicKey public_key_;
    EVP_PKEY* key_;  // OpenSSL's copy of the key pair; shared by copies (reference counted)
};

// The key whose seed is exactly these 32 bytes; the same seed always gives the same key.
SigningKey signing_key_from_bytes(std::span<const uint8_t, SigningKey::kSeedSize> seed);

// Whether `signature_base64` is a valid Ed25519 signature of `message` under `public_key`.
bool verify_signature_base64(std::span<const uint8_t, SigningKey::kPublicKeySize> public_key,
                             std::string_view message, std::string_view signature_base64);

}  // namespace oh
