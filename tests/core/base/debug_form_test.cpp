/*
 * Checks that DebugForm values render both on a single line and as an indented block, comparing
 * one_line() and multi_line() against exact strings. On one line a record reads "Name { field:
 * value, ... }". In the block form each field or element gets its own line, four spaces deeper per
 * nesting level, and each is followed by a comma. One fixed record covers present and absent
 * optionals, and a parameterized table covers the smaller shapes and their nesting.
 */
#include "core/text/debug_form.h"

#include <gtest/gtest.h>

namespace oh {
namespace {

// Builds one fixed record. with_optionals decides whether last_scan and merkle_root hold values,
// so the two tests below differ only in Some(...) against None.
DebugForm sample_path(bool with_optionals) {
    // The expected strings show the fraction cut only in whole groups of three digits: 123'456'700
    // keeps all nine digits, while last_scan's 120'000'000 prints as .120, not .12.
    const DateTime added = DateTime::from_civil(2026, 1, 14, 10, 23, 45, 123'456'700);
    const std::optional<DateTime> last_scan =
        with_optionals ? std::optional(DateTime::from_civil(2026, 1, 14, 10, 23, 45, 120'000'000))
                       : std::nullopt;
    const std::optional<std::string> root =
        with_optionals ? std::optional<std::string>("ab12") : std::nullopt;
    // optional() takes the possibly absent value and a function that turns a present value into a
    // form; it gives None when the value is absent.
    return DebugForm::record("ProtectedPath",
                             {{"id", DebugForm::text("7c9e")},
                              {"path", DebugForm::text("C:\\Data")},
                              {"added_at", DebugForm::date_time(added)},
                              {"last_scan", DebugForm::optional(last_scan, DebugForm::date_time)},
                              {"file_count", DebugForm::number(3)},
                              {"status", DebugForm::atom("Verified")},
                              {"merkle_root", DebugForm::optional(root, [](const std::string& s) {
                                   return DebugForm::text(s);
                               })}});
}

TEST(DebugForm, RecordWithPresentOptionals) {
    const DebugForm form = sample_path(true);
    // The path C:\Data is quoted with its backslash doubled, the atom Verified prints bare, and
    // numbers print as digits.
    EXPECT_EQ(form.one_line(),
              "ProtectedPath { id: \"7c9e\", path: \"C:\\\\Data\", added_at: 2026-01-14T10:23:45.123456700Z, "
              "last_scan: Some(2026-01-14T10:23:45.120Z), file_count: 3, status: Verified, "
              "merkle_root: Some(\"ab12\") }");
    // In the block form a Some puts its content on its own line one level deeper, with a trailing
    // comma, even for a single value.
    EXPECT_EQ(form.multi_line(),
              "ProtectedPath {\n"
              "    id: \"7c9e\",\n"
              "    path: \"C:\\\\Data\",\n"
              "    added_at: 2026-01-14T10:23:45.123456700Z,\n"
              "    last_scan: Some(\n"
              "        2026-01-14T10:23:45.120Z,\n"
              "    ),\n"
              "    file_count: 3,\n"
              "    status: Verified,\n"
              "    merkle_root: Some(\n"
              "        \"ab12\",\n"
              "    ),\n"
              "}");
}

// Absent optionals print as a bare None in both shapes, with no inner block.
TEST(DebugForm, RecordWithAbsentOptionals) {
    const DebugForm form = sample_path(false);
    EXPECT_EQ(form.one_line(),
              "ProtectedPath { id: \"7c9e\", path: \"C:\\\\Data\", added_at: 2026-01-14T10:23:45.123456700Z, "
              "last_scan: None, file_count: 3, status: Verified, merkle_root: None }");
    EXPECT_EQ(form.multi_line(),
              "ProtectedPath {\n"
              "    id: \"7c9e\",\n"
              "    path: \"C:\\\\Data\",\n"
              "    added_at: 2026-01-14T10:23:45.123456700Z,\n"
              "    last_scan: None,\n"
              "    file_count: 3,\n"
              "    status: Verified,\n"
              "    merkle_root: None,\n"
              "}");
}

// One table row: a name for test output and test naming, the form, and its two expected
// renderings.
struct FormCase {
    const char* name;
    DebugForm form;
    const char* one_line;
    const char* multi_line;
};

// Lets GoogleTest print a row by its name alone when a case fails, instead of dumping the whole
// struct.
void PrintTo(const FormCase& c, std::ostream* os) {
    *os << c.name;
}

class DebugFormShapes : public ::testing::TestWithParam<FormCase> {};

TEST_P(DebugFormShapes, RendersBothWays) {
    EXPECT_EQ(GetParam().form.one_line(), GetParam().one_line);
    EXPECT_EQ(GetParam().form.multi_line(), GetParam().multi_line);
}

// An empty list stays [] in both shapes, so the block form only breaks containers that have
// elements. The last row shows that a preformatted block's extra lines are re-indented to the
// depth where the block sits. The final lambda names each instantiated test after its row.
INSTANTIATE_TEST_SUITE_P(
    Shapes, DebugFormShapes,
    ::testing::Values(
        FormCase{"EmptyList", DebugForm::list({}), "[]", "[]"},
        FormCase{"None", DebugForm::none(), "None", "None"},
        FormCase{"Booleans", DebugForm::list({DebugForm::boolean(true), DebugForm::boolean(false)}),
                 "[true, false]", "[\n    true,\n    false,\n]"},
        FormCase{"SomeNumber", DebugForm::some(DebugForm::number(7)), "Some(7)", "Some(\n    7,\n)"},
        FormCase{"ListOfTexts",
                 DebugForm::list_of(std::vector<std::string>{"a", "b"},
                                    [](const std::string& s) { return DebugForm::text(s); }),
                 "[\"a\", \"b\"]", "[\n    \"a\",\n    \"b\",\n]"},
        FormCase{"NestedRecordsIndentByFourPerLevel",
                 DebugForm::record("Outer",
                                   {{"inner",
                                     DebugForm::some(DebugForm::record(
                                         "Inner", {{"list", DebugForm::list({DebugForm::signed_number(-1)})},
                                                   {"empty", DebugForm::list({})}}))}}),
                 "Outer { inner: Some(Inner { list: [-1], empty: [] }) }",
                 "Outer {\n"
                 "    inner: Some(\n"
                 "        Inner {\n"
                 "            list: [\n"
                 "                -1,\n"
                 "            ],\n"
                 "            empty: [],\n"
                 "        },\n"
                 "    ),\n"
                 "}"},
        FormCase{"PreformattedLinesFollowTheNesting",
                 DebugForm::list({DebugForm::preformatted("{a: 1}", "{\n    a: 1,\n}")}), "[{a: 1}]",
                 "[\n    {\n        a: 1,\n    },\n]"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace oh
