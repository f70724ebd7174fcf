/*
 * Wraps one OpenSSL digest context in a sticky failure flag: the constructor, each update and
 * finish can set failed_, and once it is set, later calls skip OpenSSL and report failure.
 */
#include "core/crypto/sha256.h"

namespace oh {
namespace {

// Fetched once: looking the algorithm up on every digest costs more than
// hashing a short text.
const EVP_MD* default_sha256() {
    // A function-local static, so the fetch runs once even with several threads; a failed fetch
    // falls back to the built-in EVP_sha256.
    static const EVP_MD* const algorithm = [] {
        const EVP_MD* fetched = EVP_MD_fetch(nullptr, "SHA256", nullptr);
        return fetched != nullptr ? fetched : EVP_sha256();
    }();
    return algorithm;
}

}  // namespace

Sha256::Sha256() : Sha256(default_sha256()) {}

Sha256::Sha256(const EVP_MD* algorithm) : context_(EVP_MD_CTX_new()) {
    // An algorithm whose output is not 32 bytes is refused here, so finish never writes past
    // Digest.
    failed_ = !context_ || algorithm == nullptr || EVP_MD_get_size(algorithm) != static_cast<int>(kSize) ||
              EVP_DigestInit_ex2(context_.get(), algorithm, nullptr) != 1;
}

bool Sha256::update(const void* data, size_t size) {
    if (!failed_ && EVP_DigestUpdate(context_.get(), data, size) != 1) failed_ = true;
    return !failed_;
}

std::optional<Sha256::Digest> Sha256::finish() {
    if (failed_) return std::nullopt;
    Digest digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context_.get(), digest.data(), &length) != 1 || length != kSize) {
        failed_ = true;
        return std::nullopt;
    }
    return digest;
}

}  // namespace oh
