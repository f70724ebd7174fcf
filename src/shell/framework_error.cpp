/*
 * Builds an error's debug form, Kind("message"), with the message quoted and escaped so that
 * control characters stay visible instead of breaking the line.
 */
#include "shell/framework_error.h"

#include <cstdio>

namespace oh::shell {

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    char escaped[12];
                    std::snprintf(escaped, sizeof escaped, "\\u{%x}", c);
                    out += escaped;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

std::string FrameworkError::debug() const { return kind + "(" + quoted(message) + ")"; }

}  // namespace oh::shell
