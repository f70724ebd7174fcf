#include "core/integrity/exclusion.h"

#include <gtest/gtest.h>

#include "core/records.h"

namespace oh {
namespace {

struct ExclusionCase {
    std::vector<std::string> patterns;
    std::string path;
    bool excluded;
};

void PrintTo(const ExclusionCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.path);
}

class ExclusionTest : public ::testing::TestWithParam<ExclusionCase> {};

TEST_P(ExclusionTest, MatchesSuffixOrSubstringOfTheWholePath) {
    const ExclusionCase& c = GetParam();
    ScanConfig config = ScanConfig::standard(c.patterns);
    EXPECT_EQ(should_exclude(config, c.path), c.excluded) << c.path;
}

const std::vector<std::string> kDefaults = Settings::defaults().exclude_patterns;

INSTANTIATE_TEST_SUITE_P(
    Patterns, ExclusionTest,
    ::testing::Values(
        // The default patterns and their surprises.
        ExclusionCase{kDefaults, "/data/.gitignore", true},
        ExclusionCase{kDefaults, "/data/.github/ci.yml", true},
        ExclusionCase{kDefaults, "/data/report.log", true},
        ExclusionCase{kDefaults, "/data/report.LOG", false},
        ExclusionCase{kDefaults, "/data/report.log.1", false},
        ExclusionCase{kDefaults, "/data/old_node_modules_copy/a.js", true},
        ExclusionCase{kDefaults, "/data/x.log/inner.txt", false},  // the suffix test sees the whole path
        ExclusionCase{kDefaults, "/data/x.log", true}, ExclusionCase{kDefaults, "/data/main.c", false},
        ExclusionCase{kDefaults, "/home/u/node_modules/pkg", true},  // the root's own text counts
        // The empty pattern and "*" match everything.
        ExclusionCase{{""}, "/anything", true}, ExclusionCase{{"*"}, "/anything", true},
        ExclusionCase{{""}, "", true},
        // Only the first '*' is special; there is no other wildcard.
        ExclusionCase{{"**.log"}, "/data/a.log", false}, ExclusionCase{{"**.log"}, "/data/a*.log", true},
        ExclusionCase{{"a*b"}, "/x/a*b/c", true}, ExclusionCase{{"a*b"}, "/x/axb/c", false},
        // Byte-exact: case and separators are not normalised.
        ExclusionCase{{"Docs"}, "/data/docs/a", false}, ExclusionCase{{"a\\b"}, "/x/a/b", false},
        ExclusionCase{{}, "/data/a.tmp", false}, ExclusionCase{{"zzz", "*.c"}, "/data/main.c", true}));

}  // namespace
}  // namespace oh
