// Where the login request may go. The password travels in the request body, so
// it is only ever sent over https, or over plain http to this machine itself
// (a loopback address or "localhost"); no other scheme is used.
#pragma once

#include <optional>
#include <string>

namespace oh {

// The text after "Network error: " when `url` must not carry credentials;
// std::nullopt when it may.
std::optional<std::string> login_transport_refusal(const std::string& url);

// True for "localhost", 127.0.0.0/8 and ::1 (bracketed or not).
bool is_loopback_host(const std::string& host);

}  // namespace oh
