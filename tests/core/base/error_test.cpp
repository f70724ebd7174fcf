/*
 * Checks how AppError renders. display() is a fixed prefix per kind followed by the message
 * exactly as given. debug() is the kind's name with the message quoted and escaped in parentheses.
 * A table runs both renderings for each listed kind, and separate tests cover the storage helper
 * and errors built from errno values.
 */
#include "core/error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace oh {
namespace {

using Kind = AppError::Kind;

// Row: the kind, its debug name, and its display prefix including the trailing colon and space.
struct KindCase {
    Kind kind;
    const char* name;
    const char* prefix;
};

void PrintTo(const KindCase& c, std::ostream* os) {
    *os << c.name;
}

class AppErrorKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(AppErrorKinds, DisplayIsPrefixAndMessageUnchanged) {
    const KindCase& c = GetParam();
    EXPECT_EQ(AppError(c.kind, "abc").display(), std::string(c.prefix) + "abc");
    // An empty message leaves only the prefix, colon and space included.
    EXPECT_EQ(AppError(c.kind, "").display(), c.prefix);
    // Backslashes, quotes and newlines pass through display() untouched.
    EXPECT_EQ(AppError(c.kind, "C:\\a \"b\"\nc").display(), std::string(c.prefix) + "C:\\a \"b\"\nc");
}

TEST_P(AppErrorKinds, DebugIsKindNameAndQuotedMessage) {
    const KindCase& c = GetParam();
    EXPECT_EQ(AppError(c.kind, "abc").debug(), std::string(c.name) + "(\"abc\")");
    EXPECT_EQ(AppError(c.kind, "").debug(), std::string(c.name) + "(\"\")");
    // debug() escapes the same message: the backslash doubles, each quote gets a backslash and the
    // newline becomes \n.
    EXPECT_EQ(AppError(c.kind, "C:\\a \"b\"\nc").debug(),
              std::string(c.name) + "(\"C:\\\\a \\\"b\\\"\\nc\")");
}

INSTANTIATE_TEST_SUITE_P(
    AllKinds, AppErrorKinds,
    ::testing::Values(KindCase{Kind::Io, "Io", "IO error: "},
                      KindCase{Kind::Serialization, "Serialization", "Serialization error: "},
                      KindCase{Kind::Crypto, "Crypto", "Crypto error: "},
                      KindCase{Kind::Storage, "Storage", "Storage error: "},
                      KindCase{Kind::IntegrityViolation, "IntegrityViolation", "Integrity violation: "},
                      KindCase{Kind::PathNotFound, "PathNotFound", "Path not found: "},
                      KindCase{Kind::InvalidOperation, "InvalidOperation", "Invalid operation: "},
                      KindCase{Kind::EventChain, "EventChain", "Event chain error: "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AppError, StorageErrorOfTheDataDirectory) {
    const AppError error = AppError::storage("Failed to determine data directory");
    EXPECT_EQ(error.display(), "Storage error: Failed to determine data directory");
    EXPECT_EQ(error.debug(), "Storage(\"Failed to determine data directory\")");
}

// from_errno makes an Io error whose message is the system's text for the code followed by "(os
// error N)"; os_error_text gives that text alone. The numbers expected here are the codes of the
// platform the tests run on.
TEST(AppError, FromErrnoCarriesTheSystemTextAndCode) {
    EXPECT_EQ(AppError::from_errno(ENOENT).display(), "IO error: No such file or directory (os error 2)");
    // A from_errno result compares equal to an io() error built from the same text.
    EXPECT_EQ(AppError::from_errno(EISDIR), AppError::io("Is a directory (os error 21)"));
    EXPECT_EQ(AppError::os_error_text(EACCES), "Permission denied (os error 13)");
    // An unknown code still gets a text and its number.
    EXPECT_EQ(AppError::os_error_text(9999), "Unknown error 9999 (os error 9999)");
}

}  // namespace
}  // namespace oh
