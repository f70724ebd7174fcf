#include "commands/commands.h"
#include "commands/dispatcher.h"

namespace oh {

const std::vector<CommandEntry>& standard_commands() {
    static const std::vector<CommandEntry> table = {
        {"initialize", initialize_command},
        {"get_protected_paths", get_protected_paths_command},
        {"add_protected_path", add_protected_path_command},
        {"remove_protected_path", remove_protected_path_command},
        {"select_directory", select_directory_command},
        {"scan_path", scan_path_command},
        {"scan_integrity", scan_integrity_command},
        {"verify_file", verify_file_command},
        {"get_file_tree", get_file_tree_command},
        {"get_events", get_events_command},
        {"verify_event_chain", verify_event_chain_command},
        {"get_settings", get_settings_command},
        {"update_settings", update_settings_command},
        {"export_report", export_report_command},
        {"login", login_command},
        {"logout", logout_command},
        {"check_login", check_login_command},
    };
    return table;
}

}  // namespace oh
