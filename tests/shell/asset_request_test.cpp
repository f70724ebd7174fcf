/*
 * Checks how the shell finds and serves a bundled asset: a request path is decoded and trimmed,
 * tried under several lookup keys ending at the main document, given a content type by its
 * extension, and served under a policy built from configured directives plus script digests.
 */
#include "shell/asset_request.h"

#include <gtest/gtest.h>

namespace oh::shell {
namespace {

struct PathCase {
    const char* request;
    const char* normalized;
};

TEST(RequestPath, IsNormalizedBeforeLookup) {
    // The leading slash goes before escapes are decoded, so "/%2Findex.html" keeps the decoded
    // slash; an empty path or "/" falls to index.html.
    const PathCase cases[] = {
        {"/", "index.html"},
        {"", "index.html"},
        {"/index.html", "index.html"},
        {"/assets/index-x.js", "assets/index-x.js"},
        {"/files/", "files"},                 // one trailing slash goes
        {"/files//", "files/"},               // only one
        {"/a%20b.html", "a b.html"},          // escapes decoded
        {"/%2Findex.html", "/index.html"},    // decoded first, so one slash stays in front
        {"/100%", "100%"},                    // a stray percent stays
        {"/%zz", "%zz"},                      // so does a bad escape
        {"/%41%42", "AB"},
        {"index.html", "index.html"},
    };
    for (const PathCase& c : cases) EXPECT_EQ(normalize_request_path(c.request), c.normalized) << c.request;
}

TEST(RequestPath, CandidatesEndAtTheDocument) {
    // Keys are tried in order: the exact path, with .html added, as a folder's index, and last the
    // document itself.
    EXPECT_EQ(candidate_keys("files"),
              (std::vector<std::string>{"/files", "/files.html", "/files/index.html", "/index.html"}));
    EXPECT_EQ(candidate_keys("index.html").front(), "/index.html");
}

TEST(ContentType, ComesFromTheExtension) {
    EXPECT_EQ(content_type_for("/index.html"), "text/html; charset=utf-8");
    EXPECT_EQ(content_type_for("/assets/index-a.js"), "text/javascript; charset=utf-8");
    EXPECT_EQ(content_type_for("/assets/index-a.css"), "text/css; charset=utf-8");
    EXPECT_EQ(content_type_for("/data.bin"), "application/octet-stream");
}

TEST(ContentSecurityPolicy, ListsEveryDirectiveWithDigestsInScriptSrc) {
    // The output lists directives in name order, so img-src comes before script-src whatever order
    // they are given in.
    const CspDirectives directives{{"default-src", "'self'"}, {"script-src", "'self'"}, {"img-src", "'self' data:"}};
    EXPECT_EQ(content_security_policy(directives, {"'sha256-A='", "'sha256-B='"}),
              "default-src 'self'; img-src 'self' data:; script-src 'self' 'sha256-A=' 'sha256-B='");
    EXPECT_EQ(content_security_policy(directives, {}), "default-src 'self'; img-src 'self' data:; script-src 'self'");
}

TEST(ContentSecurityPolicy, WithoutScriptSrcTheDigestsHaveNowhereToGo) {
    // The digests are not moved into default-src: with no script-src they are dropped.
    EXPECT_EQ(content_security_policy({{"default-src", "'self'"}}, {"'sha256-A='"}), "default-src 'self'");
}

}  // namespace
}  // namespace oh::shell
