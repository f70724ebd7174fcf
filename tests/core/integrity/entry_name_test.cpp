#include "core/integrity/entry_name.h"

#include <gtest/gtest.h>

namespace oh {
namespace {

struct FormCase {
    std::string bytes;
    std::optional<std::string> form;
};

TEST(EntryName, ReversibleFormOfNamesThatAreNotUtf8) {
    const FormCase cases[] = {
        {"plain.txt", std::nullopt},
        {"caf\xC3\xA9 100%", std::nullopt},  // valid UTF-8, "%" included, needs no form
        {"real\xEF\xBF\xBD", std::nullopt},  // a real U+FFFD is valid
        {"a\xff.txt", "a%FF.txt"},
        {"a\xfe.txt", "a%FE.txt"},
        {"100%\xff", "100%25%FF"},  // "%" is escaped once a form is needed
        {"\xEF\xBF\xBD\xff", "\xEF\xBF\xBD%FF"},
        {"x\xE2\x82/y", "x%E2%82/y"},  // a cut-off sequence, every byte
        {"%41\xc0", "%2541%C0"},
    };
    for (const FormCase& c : cases) {
        EXPECT_EQ(reversible_name(c.bytes), c.form) << c.bytes;
        if (c.form) {
            EXPECT_EQ(name_from_reversible(*c.form), c.bytes) << *c.form;
        }
    }
}

TEST(EntryName, RealBytesOfAnEntry) {
    FileEntry plain;
    plain.path = "/p/a.txt";
    plain.relative_path = "a.txt";
    EXPECT_EQ(entry_path_bytes(plain), "/p/a.txt");
    EXPECT_EQ(entry_relative_bytes(plain), "a.txt");

    FileEntry odd;
    odd.path = "/p/d\xEF\xBF\xBD/a.txt";
    odd.relative_path = "d\xEF\xBF\xBD/a.txt";
    odd.raw_path = "/p/d%FF%FE/a.txt";
    EXPECT_EQ(entry_path_bytes(odd), "/p/d\xff\xfe/a.txt");
    EXPECT_EQ(entry_relative_bytes(odd), "d\xff\xfe/a.txt");

    // A hand-edited form that does not fit the path falls back to the text.
    FileEntry edited = odd;
    edited.raw_path = "/elsewhere%FF";
    EXPECT_EQ(entry_relative_bytes(edited), edited.relative_path);
}

}  // namespace
}  // namespace oh
