// Which manifest entry verify_file answers from: the manifests of protected
// directories first, in their order, then those kept for removed ones; and
// never an entry for another file than the one it hashes.
#include <gtest/gtest.h>

#include "commands/command_test_fixture.h"
#include "core/crypto/digest.h"

namespace oh::testing {
namespace {

class VerifyFileChoiceTest : public CommandTest {};

// The old baseline of a removed directory comes back at the next start; the
// directory protected again answers, in every run.
TEST_F(VerifyFileChoiceTest, ARemovedDirectorysOldBaselineNeverAnswers) {
    for (int run_number = 0; run_number < 20; ++run_number) {
        SCOPED_TRACE("run " + std::to_string(run_number));
        TearDown();
        SetUp();
        const fs::path dir = make_tree("docs", {{"a.txt", "old"}});
        const std::string old_id = protect(dir);
        ok("scan_path", {{"pathId", old_id}});
        write_text(dir / "a.txt", "new");
        ok("remove_protected_path", {{"pathId", old_id}});
        reload();
        ASSERT_TRUE(state().manifests.contains(old_id));
        const std::string id = protect(dir);
        ASSERT_EQ(ok("scan_path", {{"pathId", id}})["status"], "verified");
        nlohmann::json answer = ok("verify_file", {{"filePath", (dir / "a.txt").string()}});
        EXPECT_EQ(answer["verified"], true) << answer;
        EXPECT_EQ(answer["expected_hash"], sha256_hex(std::string_view("new")));
    }
}

// Overlapping protected directories: the one protected first answers.
TEST_F(VerifyFileChoiceTest, ProtectedDirectoriesAnswerInTheirOrder) {
    for (const bool outer_first : {true, false}) {
        SCOPED_TRACE(outer_first ? "outer first" : "inner first");
        TearDown();
        SetUp();
        const fs::path outer = make_tree("outer", {{"sub/x.txt", "one"}});
        const fs::path inner = outer / "sub";
        const std::string first = protect(outer_first ? outer : inner);
        const std::string second = protect(outer_first ? inner : outer);
        ok("scan_path", {{"pathId", first}});
        write_text(inner / "x.txt", "two");
        ok("scan_path", {{"pathId", second}});
        // The first one's baseline holds "one", the second one's "two".
        for (int call = 0; call < 5; ++call) {
            nlohmann::json answer = ok("verify_file", {{"filePath", (inner / "x.txt").string()}});
            EXPECT_EQ(answer["verified"], false) << answer;
            EXPECT_EQ(answer["expected_hash"], sha256_hex(std::string_view("one")));
        }
    }
}

struct SharedTextCase {
    std::string name;
    std::vector<std::pair<std::string, std::string>> files;
    std::string shown;  // the text the page has for one of them
};

// Names that differ only in bytes that are not UTF-8 read as one text; that
// text names no one file, so verify_file refuses it rather than guess.
TEST_F(VerifyFileChoiceTest, ATextSeveralFilesShareIsRefused) {
    const std::string lossy = "\xEF\xBF\xBD";
    const std::vector<SharedTextCase> cases = {
        {"two bytes that are not UTF-8",
         {{"a\xff.txt", "first"}, {"a\xfe.txt", "second"}},
         "a" + lossy + ".txt"},
        {"one of them a real replacement character",
         {{"a\xff.txt", "first"}, {"a" + lossy + ".txt", "second"}},
         "a" + lossy + ".txt"},
    };
    for (const SharedTextCase& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        const fs::path dir = make_tree("odd", c.files);
        ok("scan_path", {{"pathId", protect(dir)}});
        const std::string shown = (dir / c.shown).string();
        const std::string refusal = "Ambiguous file path: several files are shown as " + shown +
                                    " (their names differ only in bytes that are not UTF-8)";
        EXPECT_EQ(error_of("verify_file", {{"filePath", shown}}), refusal);
        // Tampering with either changes nothing: no answer is ever "verified".
        for (const auto& [name, content] : c.files) {
            write_text(dir / name, "tampered");
            EXPECT_EQ(error_of("verify_file", {{"filePath", shown}}), refusal);
        }
    }
}

TEST_F(VerifyFileChoiceTest, ANameThatIsNotUtf8AndSharesNoTextIsVerifiedByItsBytes) {
    const fs::path dir = make_tree("odd", {{"caf\xe9.txt", "x"}, {"b.txt", "b"}});
    ok("scan_path", {{"pathId", protect(dir)}});
    const std::string shown = (dir / "caf\xEF\xBF\xBD.txt").string();
    EXPECT_EQ(ok("verify_file", {{"filePath", shown}})["verified"], true);
    write_text(dir / "caf\xe9.txt", "tampered");
    nlohmann::json changed = ok("verify_file", {{"filePath", shown}});
    EXPECT_EQ(changed["verified"], false);
    EXPECT_EQ(changed["actual_hash"], sha256_hex(std::string_view("tampered")));
}

}  // namespace
}  // namespace oh::testing
