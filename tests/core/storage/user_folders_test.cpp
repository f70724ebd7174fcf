/*
 * Runs the user folder lookups under a table of environment settings. Each case sets or unsets
 * HOME, XDG_DATA_HOME and XDG_STATE_HOME inside a UserEnvironment, which restores the old values
 * afterwards. It then compares the roaming and local folders with the expected ones and checks
 * that the data directory and the application folder both lie under roaming. A case with no
 * expected roaming folder expects every lookup to fail.
 */
#include "core/storage/user_folders.h"

#include <gtest/gtest.h>

#include "core/storage/user_environment.h"

namespace oh {
namespace {

using oh::testing::UserEnvironment;

struct FolderCase {
    std::string name;
    std::optional<std::string> home, data_home, state_home;
    // When this is none, local is ignored and both find_user_folders and find_data_directory must
    // return nothing.
    std::optional<std::string> roaming;  // expected; none when the lookup fails
    std::optional<std::string> local;
};

// Gives gtest the case's name to print for the parameter.
void PrintTo(const FolderCase& c, std::ostream* os) {
    *os << c.name;
}

class UserFoldersLookup : public ::testing::TestWithParam<FolderCase> {};

TEST_P(UserFoldersLookup, TakesAbsoluteVariablesElseHome) {
    const FolderCase& c = GetParam();
    UserEnvironment environment;
    // A nullopt unsets the variable, which is not the same as the empty string set in
    // relative_xdg_ignored.
    auto apply = [](const char* name, const std::optional<std::string>& value) {
        value ? UserEnvironment::set(name, *value) : UserEnvironment::unset(name);
    };
    apply("HOME", c.home);
    apply("XDG_DATA_HOME", c.data_home);
    apply("XDG_STATE_HOME", c.state_home);
    std::optional<UserFolders> folders = find_user_folders();
    if (!c.roaming) {
        EXPECT_FALSE(folders.has_value());
        EXPECT_FALSE(find_data_directory().has_value());
        return;
    }
    ASSERT_TRUE(folders.has_value());
    EXPECT_EQ(folders->roaming, *c.roaming);
    EXPECT_EQ(folders->local, *c.local);
    EXPECT_EQ(find_data_directory(), std::filesystem::path(*c.roaming) / "ostrivan/OstrivanHalvek/data");
    EXPECT_EQ(find_application_folder(), std::filesystem::path(*c.roaming) / "net.ostrivan.halvek");
}

// In relative_xdg_ignored, "rel/d" and "" are not absolute, so both folders fall back under /h. In
// no_home_no_local, XDG_DATA_HOME alone gives no result because the local folder needs either HOME
// or XDG_STATE_HOME.
INSTANTIATE_TEST_SUITE_P(
    Environment, UserFoldersLookup,
    ::testing::Values(
        FolderCase{"home_only", "/h", std::nullopt, std::nullopt, "/h/.local/share", "/h/.local/state"},
        FolderCase{"xdg_wins", "/h", "/d", "/s", "/d", "/s"},
        FolderCase{"relative_xdg_ignored", "/h", "rel/d", "", "/h/.local/share", "/h/.local/state"},
        FolderCase{"xdg_without_home", std::nullopt, "/d", "/s", "/d", "/s"},
        FolderCase{"no_home_no_local", std::nullopt, "/d", std::nullopt, std::nullopt, std::nullopt},
        FolderCase{"relative_home", "h", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        FolderCase{"nothing", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt}),
    [](const ::testing::TestParamInfo<FolderCase>& info) { return info.param.name; });

}  // namespace
}  // namespace oh
