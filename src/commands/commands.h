// The bodies of the seventeen commands. Each reads its own arguments, takes the
// state lock at most once in its mode, releases it before writing its reply
// text, and returns the reply or the error text.
#pragma once

#include "commands/command_call.h"
#include "commands/command_context.h"

namespace oh {

// State queries
CommandReply initialize_command(const CommandArgs& args, CommandContext& context);
CommandReply get_protected_paths_command(const CommandArgs& args, CommandContext& context);
// Protected directories
CommandReply add_protected_path_command(const CommandArgs& args, CommandContext& context);
CommandReply remove_protected_path_command(const CommandArgs& args, CommandContext& context);
CommandReply select_directory_command(const CommandArgs& args, CommandContext& context);
// Scans
CommandReply scan_integrity_command(const CommandArgs& args, CommandContext& context);
CommandReply scan_path_command(const CommandArgs& args, CommandContext& context);
// Files
CommandReply verify_file_command(const CommandArgs& args, CommandContext& context);
CommandReply get_file_tree_command(const CommandArgs& args, CommandContext& context);
// Events
CommandReply get_events_command(const CommandArgs& args, CommandContext& context);
CommandReply verify_event_chain_command(const CommandArgs& args, CommandContext& context);
// Settings
CommandReply get_settings_command(const CommandArgs& args, CommandContext& context);
CommandReply update_settings_command(const CommandArgs& args, CommandContext& context);
// Report
CommandReply export_report_command(const CommandArgs& args, CommandContext& context);
// Login
CommandReply login_command(const CommandArgs& args, CommandContext& context);
CommandReply logout_command(const CommandArgs& args, CommandContext& context);
CommandReply check_login_command(const CommandArgs& args, CommandContext& context);

}  // namespace oh
