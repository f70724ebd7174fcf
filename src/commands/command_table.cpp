/*
 * Builds the table that pairs each of the seventeen command names with its body and the state-lock
 * mode the dispatcher reserves for it. Commands that change state or append to the event chain
 * take Exclusive, and read-only queries take Shared. Directory selection and the three login
 * commands take None, so they never wait on the lock.
 */
#include "commands/commands.h"
#include "commands/dispatcher.h"

namespace oh {

const std::vector<CommandEntry>& standard_commands() {
    // As a function-local static, the table is built on first use and the returned reference stays
    // valid for the life of the process.
    static const std::vector<CommandEntry> table = {
        {"initialize", initialize_command, StateAccess::Shared},
        {"get_protected_paths", get_protected_paths_command, StateAccess::Shared},
        {"add_protected_path", add_protected_path_command, StateAccess::Exclusive},
        {"remove_protected_path", remove_protected_path_command, StateAccess::Exclusive},
        {"select_directory", select_directory_command, StateAccess::None},
        {"scan_path", scan_path_command, StateAccess::Exclusive},
        {"scan_integrity", scan_integrity_command, StateAccess::Exclusive},
        {"verify_file", verify_file_command, StateAccess::Shared},
        {"get_file_tree", get_file_tree_command, StateAccess::Shared},
        {"get_events", get_events_command, StateAccess::Shared},
        {"verify_event_chain", verify_event_chain_command, StateAccess::Exclusive},
        {"get_settings", get_settings_command, StateAccess::Shared},
        {"update_settings", update_settings_command, StateAccess::Exclusive},
        {"export_report", export_report_command, StateAccess::Shared},
        {"login", login_command, StateAccess::None},
        {"logout", logout_command, StateAccess::None},
        {"check_login", check_login_command, StateAccess::None},
    };
    return table;
}

}  // namespace oh
