// The dispatcher reserves a place in the state lock's queue in the mode the
// table gives; a command whose body took the lock in another mode would lose
// its place, and one marked as not using the lock would take none.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "commands/dispatcher.h"

namespace oh {
namespace {

TEST(CommandTable, EachCommandReservesTheLockModeItsBodyTakes) {
    const std::map<std::string, StateAccess> expected = {
        {"initialize", StateAccess::Shared},
        {"get_protected_paths", StateAccess::Shared},
        {"add_protected_path", StateAccess::Exclusive},
        {"remove_protected_path", StateAccess::Exclusive},
        {"select_directory", StateAccess::None},
        {"scan_integrity", StateAccess::Exclusive},
        {"scan_path", StateAccess::Exclusive},
        {"verify_file", StateAccess::Shared},
        {"get_file_tree", StateAccess::Shared},
        {"get_events", StateAccess::Shared},
        {"verify_event_chain", StateAccess::Exclusive},
        {"get_settings", StateAccess::Shared},
        {"update_settings", StateAccess::Exclusive},
        {"login", StateAccess::None},
        {"logout", StateAccess::None},
        {"check_login", StateAccess::None},
        {"export_report", StateAccess::Shared},
    };
    std::map<std::string, StateAccess> table;
    for (const CommandEntry& entry : standard_commands()) table[std::string(entry.name)] = entry.access;
    EXPECT_EQ(table, expected);
}

}  // namespace
}  // namespace oh
