// The HttpClient of the program and the test host, on libcurl: http and https
// only, certificates verified, no redirects followed, no proxy for loopback
// targets, 30 seconds for the whole exchange.
#pragma once

#include "commands/ports.h"

namespace oh {

class CurlHttpClient final : public HttpClient {
public:
    HttpPostOutcome post_json(const std::string& url, const std::string& json_body) override;
};

}  // namespace oh
