// Small helpers shared by the command bodies.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "commands/command_call.h"
#include "commands/command_context.h"
#include "commands/shared_state.h"
#include "core/error.h"
#include "core/text/datetime.h"

namespace oh {

inline CommandReply error_reply(const AppError& error) { return CommandReply::failure(error.display()); }

inline SharedState& shared_state(CommandContext& context) { return *context.shared; }

// The protected directory with this id, or null.
inline const ProtectedPath* find_protected_path(const AppState& state, std::string_view id) {
    for (const ProtectedPath& entry : state.protected_paths)
        if (entry.id == id) return &entry;
    return nullptr;
}

// A date-time as a JSON value, quotes included; null when absent.
inline std::string json_date_time(const std::optional<DateTime>& time) {
    return time ? "\"" + time->to_rfc3339() + "\"" : "null";
}

inline std::string json_bool(bool value) { return value ? "true" : "false"; }

}  // namespace oh
