// A crypto library that fails part-way must never yield a digest: each step of
// the computation is made to fail in turn by a digest method whose step says so.
#define OPENSSL_SUPPRESS_DEPRECATED  // EVP_MD_meth_* is the only way to plant a failing step
#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/crypto/digest.h"
#include "core/crypto/sha256.h"

namespace oh {
namespace {

// Picks which planted step reports failure; None lets every step succeed, so the suite has one
// case where a digest must come out.
enum class FailingStep { None, Init, Update, Final };

// Each step is a template on the failing step so that every instantiation is a separate plain
// function the library can store. Returning 0 tells the library the step failed, and 1 tells it
// the step succeeded.
template <FailingStep kStep>
int init_step(EVP_MD_CTX*) {
    return kStep == FailingStep::Init ? 0 : 1;
}
template <FailingStep kStep>
int update_step(EVP_MD_CTX*, const void*, size_t) {
    return kStep == FailingStep::Update ? 0 : 1;
}
template <FailingStep kStep>
int final_step(EVP_MD_CTX*, unsigned char* out) {
    // The output buffer is filled before the step reports, so a failing final still leaves bytes
    // that look like a digest. The test then shows those bytes are never handed out.
    for (size_t i = 0; i < Sha256::kSize; ++i) out[i] = 0xAB;  // a plausible-looking digest
    return kStep == FailingStep::Final ? 0 : 1;
}

// Frees the method through the library when a Method goes out of scope, so no test case leaks it.
struct MethodFree {
    void operator()(EVP_MD* method) const { EVP_MD_meth_free(method); }
};
using Method = std::unique_ptr<EVP_MD, MethodFree>;

template <FailingStep kStep>
Method method_failing_at() {
    Method method(EVP_MD_meth_new(NID_undef, NID_undef));
    // The result size matches Sha256::kSize; a method of any other size is refused, as the last
    // test shows with SHA-512.
    EVP_MD_meth_set_result_size(method.get(), static_cast<int>(Sha256::kSize));
    EVP_MD_meth_set_input_blocksize(method.get(), 64);
    // Without context data the library never installs the update step.
    EVP_MD_meth_set_app_datasize(method.get(), 8);
    EVP_MD_meth_set_init(method.get(), init_step<kStep>);
    EVP_MD_meth_set_update(method.get(), update_step<kStep>);
    EVP_MD_meth_set_final(method.get(), final_step<kStep>);
    return method;
}

// make builds a fresh method for each run, and gives_digest is true only for the case where no
// step fails.
struct FailureCase {
    const char* name;
    Method (*make)();
    bool gives_digest;
};

// Lets gtest print a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class Sha256Failure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(Sha256Failure, GivesAnErrorInsteadOfADigest) {
    const FailureCase& c = GetParam();
    Method method = c.make();
    ASSERT_NE(method, nullptr);
    Sha256 digest(method.get());
    const std::string bytes(100'000, 'x');
    // The second update runs only if the first succeeded. The error must still come out of
    // digest_hex whichever step failed.
    const bool updated = digest.update(bytes.data(), bytes.size()) && digest.update("tail", 4);
    Result<std::string> text = digest_hex(digest);
    if (c.gives_digest) {
        EXPECT_TRUE(updated);
        ASSERT_TRUE(text.has_value());
        std::string planted;
        // Two hex characters per planted 0xAB byte give the only text a working run may return.
        for (size_t i = 0; i < Sha256::kSize; ++i) planted += "ab";
        EXPECT_EQ(*text, planted);
        return;
    }
    ASSERT_FALSE(text.has_value()) << "a failed computation gave the digest " << *text;
    // Every failing step collapses into the same crypto error carrying kDigestFailed.
    EXPECT_EQ(text.error(), AppError::crypto(std::string(kDigestFailed)));
    EXPECT_EQ(text.error().display(), "Crypto error: SHA-256 computation failed");
    // Once failed, it stays failed.
    EXPECT_FALSE(digest.update("more", 4));
}

INSTANTIATE_TEST_SUITE_P(
    Steps, Sha256Failure,
    ::testing::Values(FailureCase{"working_method", method_failing_at<FailingStep::None>, true},
                      FailureCase{"failing_init", method_failing_at<FailingStep::Init>, false},
                      FailureCase{"failing_update", method_failing_at<FailingStep::Update>, false},
                      FailureCase{"failing_final", method_failing_at<FailingStep::Final>, false}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST(Sha256Failure, ADigestOfAnotherSizeIsRefused) {
    // SHA-512's 64-byte result differs from Sha256::kSize, so both update and digest_hex fail
    // before any digest is produced.
    Sha256 digest(EVP_sha512());
    EXPECT_FALSE(digest.update("x", 1));
    EXPECT_FALSE(digest_hex(digest).has_value());
}

}  // namespace
}  // namespace oh
