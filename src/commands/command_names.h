// The seventeen command names of the page, matched exactly and case-sensitively.
#pragma once

#include <array>
#include <string_view>

namespace oh {

inline constexpr std::array<std::string_view, 17> kCommandNames = {
    "initialize",      "get_protected_paths", "add_protected_path", "remove_protected_path",
    "select_directory", "scan_path",          "scan_integrity",     "verify_file",
    "get_file_tree",   "get_events",          "verify_event_chain", "get_settings",
    "update_settings", "export_report",       "login",              "logout",
    "check_login",
};

bool is_command_name(std::string_view name);

}  // namespace oh
