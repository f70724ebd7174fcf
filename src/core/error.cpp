/*
 * Maps each error kind to its name and its display prefix, and turns errno values into the text Io
 * errors carry; display and debug join these with the message.
 */
#include "core/error.h"

#include <cstring>

#include "core/text/debug_text.h"

namespace oh {

std::string_view AppError::kind_name(Kind kind) {
    switch (kind) {
        case Kind::Io: return "Io";
        case Kind::Serialization: return "Serialization";
        case Kind::Crypto: return "Crypto";
        case Kind::Storage: return "Storage";
        case Kind::IntegrityViolation: return "IntegrityViolation";
        case Kind::PathNotFound: return "PathNotFound";
        case Kind::InvalidOperation: return "InvalidOperation";
        case Kind::EventChain: return "EventChain";
    }
    // Reached only for a value outside the enumerators, which then names itself as Io.
    return "Io";
}

std::string_view AppError::display_prefix(Kind kind) {
    switch (kind) {
        case Kind::Io: return "IO error: ";
        case Kind::Serialization: return "Serialization error: ";
        case Kind::Crypto: return "Crypto error: ";
        case Kind::Storage: return "Storage error: ";
        case Kind::IntegrityViolation: return "Integrity violation: ";
        case Kind::PathNotFound: return "Path not found: ";
        case Kind::InvalidOperation: return "Invalid operation: ";
        case Kind::EventChain: return "Event chain error: ";
    }
    // The same fallback as kind_name, so an out-of-range kind displays as an Io error.
    return "IO error: ";
}

std::string AppError::os_error_text(int error_number) {
    char buffer[256];
    // GNU strerror_r returns the text, which may or may not live in the buffer.
    const char* text = strerror_r(error_number, buffer, sizeof buffer);
    // Example: errno 2 gives "No such file or directory (os error 2)".
    return std::string(text) + " (os error " + std::to_string(error_number) + ")";
}

// The result is always of kind Io, whatever the errno.
AppError AppError::from_errno(int error_number) { return io(os_error_text(error_number)); }

std::string AppError::display() const {
    // Each prefix already ends in ": ", so the message is appended with no separator.
    std::string text(display_prefix(kind_));
    text += message_;
    return text;
}

std::string AppError::debug() const {
    std::string text(kind_name(kind_));
    text += '(';
    text += debug_quoted(message_);
    text += ')';
    return text;
}

}  // namespace oh
