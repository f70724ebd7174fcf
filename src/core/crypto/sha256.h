// One SHA-256 computation over OpenSSL's EVP interface with every return code
// checked: a failing provider must give an error, never a plausible digest.
#pragma once

#include <openssl/evp.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace oh {

class Sha256 {
public:
    static constexpr size_t kSize = 32;
    using Digest = std::array<uint8_t, kSize>;

    // The default provider's SHA-256.
    Sha256();
    // Any digest of 32 bytes; the tests give one that fails.
    explicit Sha256(const EVP_MD* algorithm);

    // False once any step has failed; the computation then stays failed.
    bool update(const void* data, size_t size);
    // The digest, or nothing when a step failed.
    std::optional<Digest> finish();

private:
    struct ContextFree {
        void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
    };
    std::unique_ptr<EVP_MD_CTX, ContextFree> context_;
    bool failed_ = false;
};

}  // namespace oh
