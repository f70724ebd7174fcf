// The HttpClient of the program and the test host, on libcurl: http and https
// only, certificates verified, no redirects followed, no proxy for loopback
// targets, 30 seconds for the whole exchange, and a body of at most
// `body_limit` bytes: anything on the loopback port can answer a login, so a
// reply must not be able to fill the memory.
#pragma once

#include <cstddef>

#include "commands/ports.h"

namespace oh {

inline constexpr std::size_t kResponseBodyLimit = std::size_t{1} << 20;

class CurlHttpClient final : public HttpClient {
public:
    CurlHttpClient() = default;
    explicit CurlHttpClient(std::size_t body_limit) : body_limit_(body_limit) {}

    HttpPostOutcome post_json(const std::string& url, const std::string& json_body) override;

private:
    std::size_t body_limit_ = kResponseBodyLimit;
};

// The client's text for a body that passed the limit.
std::string body_too_large_text(std::size_t body_limit);

}  // namespace oh
