/*
 * Tests the login, logout and check_login commands, mostly through real_, a dispatcher whose HTTP
 * client is curl talking to a loopback server, and partly through the fixture's run(), whose HTTP
 * port is the fake http_ that records requests and returns http_.answer. The service base is read
 * from the OSTRIVAN_API_URL environment variable, which SetUp points at server_ and single tests
 * repoint. Both dispatchers share app_folder_, so a token file written by one is seen by the
 * other. Cases check the reply text, whether the token file exists, and what was sent.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "commands/command_test_fixture.h"
#include "commands/curl_http_client.h"
#include "commands/login_transport.h"
#include "commands/loopback_http_server.h"
#include "core/protect/data_protection.h"

namespace oh::testing {
namespace {

// The reply for every refused or unusable service answer: the command still succeeds (ok is true)
// and reports success false with a null user.
constexpr const char* kRefused = R"({"success":false,"error":"Invalid email or password","user":null})";

class LoginTest : public CommandTest {
protected:
    void SetUp() override {
        // The base setup runs first because real_ is built from the fixture's members (shared_,
        // dialogs_, clock_, app_folder_).
        CommandTest::SetUp();
        ::setenv("OSTRIVAN_API_URL", server_.base_url().c_str(), 1);
        real_ = std::make_unique<Dispatcher>(shared_, Ports{dialogs_, curl_, clock_, app_folder_});
    }
    void TearDown() override {
        ::unsetenv("OSTRIVAN_API_URL");
        // real_ was built from the fixture's members, so it is dropped before the base teardown
        // clears them.
        real_.reset();
        CommandTest::TearDown();
    }
    // Calls real_ directly, so the request reaches server_ over a real socket rather than the fake
    // http_.
    CommandReply login(const std::string& email = "ann@example.invalid", const std::string& password = "pw") {
        return real_->run_now("login", CommandArgs{{{"email", email}, {"password", password}}});
    }
    // Dereferences the optional folder, so it is only valid while app_folder_.folder is set.
    fs::path token_path() { return *app_folder_.folder / "auth_token"; }

    LoopbackHttpServer server_;
    CurlHttpClient curl_;
    // Declared after server_ and curl_, so it is destroyed before them.
    std::unique_ptr<Dispatcher> real_;
};

// Bad status codes and wrongly shaped JSON (a token that is not a string, no token, an array) all
// give ok with kRefused; only a body that is not JSON makes ok false with a Parse error. A missing
// or non-string username becomes "", and the email is echoed from the request.
TEST_F(LoginTest, ServiceAnswersAgainstARealServer) {
    struct Case {
        int status;
        std::string body;
        bool ok;
        std::string reply;  // the reply, or the start of the error text
        bool token_written;
    };
    const std::vector<Case> cases = {
        {200, R"({"token":"tok-1","user":{"username":"ann","id":3}})", true,
         R"({"success":true,"error":null,"user":{"username":"ann","email":"ann@example.invalid"}})", true},
        {200, R"({"token":"tok-2"})", true,
         R"({"success":true,"error":null,"user":{"username":"","email":"ann@example.invalid"}})", true},
        {200, R"({"token":"tok-3","user":{"username":7}})", true,
         R"({"success":true,"error":null,"user":{"username":"","email":"ann@example.invalid"}})", true},
        {401, R"({"message":"wrong password"})", true, kRefused, false},
        {500, "oops", true, kRefused, false},
        {200, R"({"token":5})", true, kRefused, false},
        {200, R"({"user":{}})", true, kRefused, false},
        {200, R"(["token"])", true, kRefused, false},
        {200, "<html>not json</html>", false, "Parse error: ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // Removing the token first means each case's check sees only the file written by that
        // case.
        fs::remove(token_path());
        server_.respond(c.status, c.body);
        CommandReply reply = login();
        EXPECT_EQ(reply.ok, c.ok);
        if (c.ok)
            EXPECT_EQ(reply.text, c.reply);
        else
            EXPECT_TRUE(reply.text.starts_with(c.reply)) << reply.text;
        EXPECT_EQ(fs::exists(token_path()), c.token_written);
    }
}

// Anything on the loopback port can answer, so a reply is read up to the limit
// and no further: one byte past it is the parse failure, whatever it holds.
TEST_F(LoginTest, ReplyBodyIsReadUpToItsLimit) {
    const std::string token_member = R"({"token":"tok"})";
    // Pads the valid JSON with trailing spaces to exactly `size` bytes; token_member is 15 bytes,
    // so padded_to(20) adds 5 spaces. `size` must be at least 15.
    auto padded_to = [&](size_t size) { return token_member + std::string(size - token_member.size(), ' '); };
    // The expected text names the limit, so these cases match only while kResponseBodyLimit is
    // 1048576.
    const std::string too_large = "Parse error: the response body is larger than 1048576 bytes";
    struct Case {
        std::string name;
        int status;
        std::string body;
        std::string reply;
        bool ok;
    };
    const std::vector<Case> cases = {
        {"exactly the limit", 200, padded_to(kResponseBodyLimit),
         R"({"success":true,"error":null,"user":{"username":"","email":"ann@example.invalid"}})", true},
        {"one byte more", 200, padded_to(kResponseBodyLimit + 1), too_large, false},
        {"four times the limit", 200, padded_to(4 * kResponseBodyLimit), too_large, false},
        {"a large refusal stays a refusal", 401, padded_to(2 * kResponseBodyLimit), kRefused, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(token_path());
        server_.respond(c.status, c.body);
        CommandReply reply = login();
        EXPECT_EQ(reply.ok, c.ok);
        EXPECT_EQ(reply.text, c.reply);
        // The token exists only for an ok 200 reply; the large refusal is ok but writes nothing.
        EXPECT_EQ(fs::exists(token_path()), c.ok && c.status == 200);
    }
}

TEST_F(LoginTest, RequestCarriesTheCredentialsAsJson) {
    // An empty 401 body is enough, since only the request is inspected.
    server_.respond(401, "");
    login("a\"b@example.invalid", "");
    ASSERT_EQ(server_.requests().size(), 1u);
    LoopbackHttpServer::Request request = server_.requests()[0];
    EXPECT_TRUE(request.head.starts_with("POST /platform/auth/api/login HTTP/1.1\r\n")) << request.head;
    EXPECT_NE(request.head.find("Content-Type: application/json"), std::string::npos);
    // The quote in the email is escaped as JSON, and an empty password is still sent as "".
    EXPECT_EQ(request.body, R"({"email":"a\"b@example.invalid","password":""})");
}

// The path is appended to the base as text, so a trailing slash on the base is not trimmed.
TEST_F(LoginTest, BaseWithATrailingSlashGivesTwoSlashes) {
    ::setenv("OSTRIVAN_API_URL", (server_.base_url() + "/").c_str(), 1);
    server_.respond(401, "");
    login();
    ASSERT_EQ(server_.requests().size(), 1u);
    EXPECT_TRUE(server_.requests()[0].head.starts_with("POST //platform/auth/api/login ")) << server_.requests()[0].head;
}

TEST_F(LoginTest, TokenFileIsPrivateAndHoldsTheProtectedToken) {
    server_.respond(200, R"({"token":"secret-token"})");
    ASSERT_TRUE(login().ok);
    struct stat info {};
    ASSERT_EQ(::stat(token_path().c_str(), &info), 0);
    // Only the permission bits are compared, so the file type bits do not interfere.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    std::string blob = read_text(token_path());
    // The raw file must not contain the token in plain text; dpapi_unprotect must recover it.
    EXPECT_EQ(blob.find("secret-token"), std::string::npos);
    auto token = dpapi_unprotect(std::span(reinterpret_cast<const uint8_t*>(blob.data()), blob.size()));
    ASSERT_TRUE(token);
    EXPECT_EQ(std::string(token->begin(), token->end()), "secret-token");
}

TEST_F(LoginTest, LogoutAndCheckLoginFollowTheTokenFile) {
    EXPECT_EQ(run("check_login").text, "false");
    // Logout answers true even with no session to end.
    EXPECT_EQ(run("logout").text, "true");
    server_.respond(200, R"({"token":"t"})");
    ASSERT_TRUE(login().ok);
    EXPECT_EQ(run("check_login").text, "true");
    // A refused login leaves the session as it was.
    server_.respond(401, "");
    EXPECT_EQ(login().text, kRefused);
    EXPECT_EQ(run("check_login").text, "true");
    EXPECT_EQ(run("logout").text, "true");
    EXPECT_EQ(run("check_login").text, "false");
}

TEST_F(LoginTest, RefusedConnectionIsANetworkError) {
    int port;
    {
        // The server is destroyed at the end of this block, so its port has nothing listening when
        // login connects.
        LoopbackHttpServer closed;
        port = std::stoi(closed.base_url().substr(closed.base_url().rfind(':') + 1));
    }
    ::setenv("OSTRIVAN_API_URL", ("http://127.0.0.1:" + std::to_string(port)).c_str(), 1);
    CommandReply reply = login();
    EXPECT_FALSE(reply.ok);
    EXPECT_TRUE(reply.text.starts_with("Network error: ")) << reply.text;
    EXPECT_FALSE(fs::exists(token_path()));
}

TEST_F(LoginTest, CredentialsNeverLeaveInTheClear) {
    struct Case {
        std::string base;
        std::string error;  // empty: the request is sent
    };
    // Plain http is allowed only to loopback hosts; scheme and host are compared without regard to
    // case, and with userinfo before '@' the host is what follows it. Schemes other than http and
    // https are refused by name. A refused base sends no request at all.
    const std::vector<Case> cases = {
        {"http://example.invalid", "Network error: refusing to send credentials over plain HTTP to a non-loopback host"},
        {"http://10.0.0.1.invalid:3002", "Network error: refusing to send credentials over plain HTTP to a non-loopback host"},
        {"HTTP://Example.Invalid", "Network error: refusing to send credentials over plain HTTP to a non-loopback host"},
        {"http://127.0.0.1@example.invalid", "Network error: refusing to send credentials over plain HTTP to a non-loopback host"},
        {"file:///etc", "Network error: unsupported protocol \"file\": only http and https are used"},
        {"ftp://127.0.0.1", "Network error: unsupported protocol \"ftp\": only http and https are used"},
        {"https://example.invalid", ""},
        {"http://localhost:3002", ""},
        {"http://127.1.2.3:3002", ""},
        {"http://[::1]:3002", ""},
    };
    // A 401 answer makes every allowed base end in kRefused.
    http_.answer = HttpPostOutcome{401, "", std::nullopt};
    for (const Case& c : cases) {
        ::setenv("OSTRIVAN_API_URL", c.base.c_str(), 1);
        http_.requests.clear();
        CommandReply reply = run("login", {{"email", "e"}, {"password", "p"}});
        if (c.error.empty()) {
            EXPECT_EQ(reply.text, kRefused) << c.base;
            ASSERT_EQ(http_.requests.size(), 1u) << c.base;
            EXPECT_EQ(http_.requests[0].first, c.base + "/platform/auth/api/login");
        } else {
            EXPECT_EQ(reply.text, c.error) << c.base;
            EXPECT_TRUE(http_.requests.empty()) << c.base;
        }
    }
}

TEST_F(LoginTest, DefaultBaseIsTheLocalService) {
    http_.answer = HttpPostOutcome{std::nullopt, "", "Connection refused"};
    // Both with the variable unset and with it set to the second value, the request goes to the
    // default base.
    for (const char* value : {static_cast<const char*>(nullptr), "\xff\xfe"}) {
        if (value)
            ::setenv("OSTRIVAN_API_URL", value, 1);
        else
            ::unsetenv("OSTRIVAN_API_URL");
        http_.requests.clear();
        EXPECT_EQ(run("login", {{"email", "e"}, {"password", "p"}}).text, "Network error: Connection refused");
        ASSERT_EQ(http_.requests.size(), 1u);
        EXPECT_EQ(http_.requests[0].first, "http://127.0.0.1:3002/platform/auth/api/login");
    }
}

TEST_F(LoginTest, BodyThatBreaksOffIsAParseError) {
    // A 200 status with a body cut off by a transport error is reported as a Parse error carrying
    // the transport's message.
    http_.answer = HttpPostOutcome{200, "{\"tok", "transfer closed with outstanding read data remaining"};
    EXPECT_EQ(run("login", {{"email", "e"}, {"password", "p"}}).text,
              "Parse error: transfer closed with outstanding read data remaining");
}

TEST_F(LoginTest, FolderFailures) {
    http_.answer = HttpPostOutcome{200, R"({"token":"t"})", std::nullopt};
    write_text(root_ / "plain-file", "x");
    // A folder below a plain file cannot be created, so the OS error text is passed through.
    app_folder_.folder = root_ / "plain-file" / "app";
    EXPECT_EQ(run("login", {{"email", "e"}, {"password", "p"}}).text,
              "Directory error: Not a directory (os error 20)");
    app_folder_.folder.reset();
    // With no application folder, all three commands fail with the same Config error.
    for (const char* command : {"login", "logout", "check_login"})
        EXPECT_EQ(run(command, {{"email", "e"}, {"password", "p"}}).text, "Config error: no application folder")
            << command;
}

TEST(LoginTransport, LoopbackHosts) {
    for (const char* host : {"localhost", "LOCALHOST", "127.0.0.1", "127.255.0.9", "::1", "[::1]"})
        EXPECT_TRUE(is_loopback_host(host)) << host;
    for (const char* host : {"", "example.invalid", "128.0.0.1", "::2", "localhost.invalid", "0.0.0.0"})
        EXPECT_FALSE(is_loopback_host(host)) << host;
}

}  // namespace
}  // namespace oh::testing
