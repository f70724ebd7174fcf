// What the framework reports when an application cannot be built or its window
// cannot be created: a kind and a message, shown as the message alone (display)
// or as Kind("message") (debug).
#pragma once

#include <string>

namespace oh::shell {

struct FrameworkError {
    std::string kind;  // e.g. "PluginInitialization", "Setup"
    std::string message;

    std::string display() const { return message; }
    std::string debug() const;
};

// The text between double quotes with backslash escapes for quotes, backslashes
// and control characters.
std::string quoted(const std::string& text);

}  // namespace oh::shell
