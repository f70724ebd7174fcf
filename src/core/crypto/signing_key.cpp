/*
 * Holds an Ed25519 key as its raw seed plus an OpenSSL EVP_PKEY built from it, and signs or
 * verifies with a fresh digest context per call. Copies share one EVP_PKEY through OpenSSL's
 * reference count, while each keeps its own seed array and wipes it in its destructor.
 * Verification decodes the Base64 and rejects anything not exactly 64 bytes before OpenSSL sees
 * it; verify_signature_base64 does the same against a bare public key.
 */
#include "core/crypto/signing_key.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <memory>
#include <new>

#include "core/crypto/base64.h"

namespace oh {
namespace {

struct DigestContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestContextFree>;

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};

std::span<const uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// One context per call, so several threads can sign or verify with one key.
bool verify_with(EVP_PKEY* key, std::span<const uint8_t> message, std::string_view signature_base64) {
    const auto signature = base64_decode(signature_base64);
    // A decode failure or a wrong length answers false, the same as a bad signature, so callers
    // cannot tell them apart.
    if (!signature || signature->size() != SigningKey::kSignatureSize) return false;
    DigestContext context(EVP_MD_CTX_new());
    // Ed25519 takes no separate digest, so the digest argument is null and the one-shot verify
    // below hashes the message itself.
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key) != 1) return false;
    return EVP_DigestVerify(context.get(), signature->data(), signature->size(), message.data(),
                            message.size()) == 1;
}

}  // namespace

SigningKey::SigningKey(std::span<const uint8_t, kSeedSize> seed) : seed_{}, public_key_{}, key_(nullptr) {
    std::copy(seed.begin(), seed.end(), seed_.begin());
    // OpenSSL expands the seed (SHA-512, clamping) and wipes the expansion itself.
    key_ = EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed_.data(), seed_.size());
    // length goes in as the buffer's size and comes back as the count OpenSSL wrote; anything but
    // 32 counts as failure.
    size_t length = public_key_.size();
    if (key_ == nullptr || EVP_PKEY_get_raw_public_key(key_, public_key_.data(), &length) != 1 ||
        length != public_key_.size()) {
        EVP_PKEY_free(key_);
        // The seed copy is wiped before throwing, because no destructor runs for an object whose
        // constructor threw.
        OPENSSL_cleanse(seed_.data(), seed_.size());
        throw std::bad_alloc();  // only an allocation can fail for a 32-byte seed
    }
}

SigningKey::SigningKey(const SigningKey& other)
    : seed_(other.seed_), public_key_(other.public_key_), key_(other.key_) {
    // Both objects now point at one EVP_PKEY; the extra reference lets each destructor release it
    // once.
    EVP_PKEY_up_ref(key_);
}

SigningKey& SigningKey::operator=(const SigningKey& other) {
    if (this != &other) {
        // The new reference is taken before the old one is released, so self-sharing keys are
        // never freed in between.
        EVP_PKEY_up_ref(other.key_);
        EVP_PKEY_free(key_);
        key_ = other.key_;
        seed_ = other.seed_;
        public_key_ = other.public_key_;
    }
    return *this;
}

SigningKey::~SigningKey() {
    OPENSSL_cleanse(seed_.data(), seed_.size());
    EVP_PKEY_free(key_);  // OpenSSL clears its private key material on the last release
}

SigningKey::Signature SigningKey::sign(std::span<const uint8_t> message) const {
    Signature signature{};
    // As in the constructor, length is the buffer size going in and must come back as exactly 64.
    size_t length = signature.size();
    DigestContext context(EVP_MD_CTX_new());
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_) != 1 ||
        EVP_DigestSign(context.get(), signature.data(), &length, message.data(), message.size()) != 1 ||
        length != signature.size()) {
        throw std::bad_alloc();
    }
    return signature;
}

std::string SigningKey::sign_base64(std::string_view message) const {
    return base64_encode(sign(bytes_of(message)));
}

bool SigningKey::verify_base64(std::string_view message, std::string_view signature_base64) const {
    return verify_with(key_, bytes_of(message), signature_base64);
}

SigningKey signing_key_from_bytes(std::span<const uint8_t, SigningKey::kSeedSize> seed) {
    return SigningKey(seed);
}

bool verify_signature_base64(std::span<const uint8_t, SigningKey::kPublicKeySize> public_key,
                             std::string_view message, std::string_view signature_base64) {
    std::unique_ptr<EVP_PKEY, KeyFree> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, public_key.data(), public_key.size()));
    if (!key) return false;
    return verify_with(key.get(), bytes_of(message), signature_base64);
}

}  // namespace oh
