// libcurl calls that fail: this test program puts its own curl_global_init()
// and curl_easy_setopt() in front of the library's, so one chosen call fails.
// A request whose limits could not be set must not go out at all.
#include <gtest/gtest.h>

// The type-checking macro of curl.h would hide the function defined below.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>
#include <dlfcn.h>

#include <atomic>
#include <cstdarg>

#include "commands/command_test_fixture.h"
#include "commands/curl_http_client.h"
#include "commands/loopback_http_server.h"

namespace {

std::atomic<bool> fail_global_init{false};
std::atomic<int> failing_option{-1};

template <class Function>
Function real(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" CURLcode curl_global_init(long flags) {
    if (fail_global_init) return CURLE_FAILED_INIT;
    static const auto next = real<CURLcode (*)(long)>("curl_global_init");
    return next(flags);
}

extern "C" CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...) {
    if (option == failing_option.load()) return CURLE_UNKNOWN_OPTION;
    static const auto next = real<CURLcode (*)(CURL*, CURLoption, ...)>("curl_easy_setopt");
    // Each option takes one value whose type its number says.
    va_list values;
    va_start(values, option);
    CURLcode result;
    if (option < CURLOPTTYPE_OBJECTPOINT)
        result = next(handle, option, va_arg(values, long));
    else if (option < CURLOPTTYPE_OFF_T)
        result = next(handle, option, va_arg(values, void*));
    else if (option < CURLOPTTYPE_BLOB)
        result = next(handle, option, va_arg(values, curl_off_t));
    else
        result = next(handle, option, va_arg(values, void*));
    va_end(values);
    return result;
}

namespace oh::testing {
namespace {

class CurlFailureTest : public CommandTest {
protected:
    void SetUp() override {
        CommandTest::SetUp();
        ::setenv("OSTRIVAN_API_URL", server_.base_url().c_str(), 1);
        server_.respond(200, R"({"token":"t"})");
        real_ = std::make_unique<Dispatcher>(shared_, Ports{dialogs_, curl_, clock_, app_folder_});
    }
    void TearDown() override {
        fail_global_init = false;
        failing_option = -1;
        ::unsetenv("OSTRIVAN_API_URL");
        real_.reset();
        CommandTest::TearDown();
    }
    CommandReply login() { return real_->run_now("login", CommandArgs{{{"email", "e"}, {"password", "p"}}}); }

    LoopbackHttpServer server_;
    CurlHttpClient curl_;
    std::unique_ptr<Dispatcher> real_;
};

// Declared first, so that the library is not yet set up when it runs alone or first;
// a failed set-up is tried again at the next login.
TEST_F(CurlFailureTest, FailedLibrarySetUpIsANetworkErrorAndIsTriedAgain) {
    fail_global_init = true;
    EXPECT_EQ(login(),
              CommandReply::failure("Network error: cannot start the HTTP client: Failed initialization"));
    EXPECT_TRUE(server_.requests().empty());
    fail_global_init = false;
    EXPECT_TRUE(login().ok);
    EXPECT_EQ(server_.requests().size(), 1u);
}

TEST_F(CurlFailureTest, AnOptionThatDoesNotTakeStopsTheRequest) {
    for (CURLoption option : {CURLOPT_URL, CURLOPT_PROTOCOLS_STR, CURLOPT_FOLLOWLOCATION,
                              CURLOPT_SSL_VERIFYPEER, CURLOPT_SSL_VERIFYHOST, CURLOPT_TIMEOUT,
                              CURLOPT_NOPROXY, CURLOPT_POSTFIELDS, CURLOPT_WRITEFUNCTION}) {
        SCOPED_TRACE(option);
        failing_option = option;
        CommandReply reply = login();
        EXPECT_EQ(reply, CommandReply::failure(std::string("Network error: ") +
                                               curl_easy_strerror(CURLE_UNKNOWN_OPTION)))
            << reply.text;
        EXPECT_TRUE(server_.requests().empty());
        EXPECT_FALSE(fs::exists(*app_folder_.folder / "auth_token"));
    }
    failing_option = -1;
    EXPECT_TRUE(login().ok) << "the same client works once the options take";
}

}  // namespace
}  // namespace oh::testing
