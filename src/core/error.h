// The one error type of the integrity core: a kind and a message, nothing else.
// It leaves the core as its display text (to the page, to standard error after a
// failed hash) or its debug text (the start-up failure report).
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace oh {

class AppError {
public:
    enum class Kind {
        Io,
        Serialization,
        Crypto,
        Storage,
        IntegrityViolation,
        PathNotFound,
        InvalidOperation,
        EventChain,
    };

    AppError(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}

    static AppError io(std::string message) { return {Kind::Io, std::move(message)}; }
    static AppError serialization(std::string message) { return {Kind::Serialization, std::move(message)}; }
    static AppError crypto(std::string message) { return {Kind::Crypto, std::move(message)}; }
    static AppError storage(std::string message) { return {Kind::Storage, std::move(message)}; }
    static AppError path_not_found(std::string message) { return {Kind::PathNotFound, std::move(message)}; }
    static AppError invalid_operation(std::string message) { return {Kind::InvalidOperation, std::move(message)}; }

    // An operating-system failure: "<strerror text> (os error N)".
    static AppError from_errno(int error_number);
    // The text an operating-system failure displays as, without the kind's prefix.
    static std::string os_error_text(int error_number);

    Kind kind() const { return kind_; }
    const std::string& message() const { return message_; }

    // "IO error: " ... "Event chain error: " followed by the message, unchanged.
    std::string display() const;
    // Kind name, "(", the message in the quoted debug form, ")".
    std::string debug() const;

    static std::string_view kind_name(Kind kind);
    static std::string_view display_prefix(Kind kind);

    friend bool operator==(const AppError&, const AppError&) = default;

private:
    Kind kind_;
    std::string message_;
};

// What every fallible core operation returns.
template <class T>
using Result = std::expected<T, AppError>;

inline std::unexpected<AppError> fail(AppError error) { return std::unexpected<AppError>(std::move(error)); }

}  // namespace oh
