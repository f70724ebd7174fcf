// The built page as the program's asset protocol answers it, but read from the
// page folder instead of the embedded table: the same path rules and fallbacks,
// the same content types, and the HTML answer's Content-Security-Policy made from
// the application configuration's directives plus the script's digest.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace oh::test {

struct PageAnswer {
    std::string key;
    std::string content;
    std::string content_type;
    std::optional<std::string> content_security_policy;
};

class PageFiles {
public:
    // Reads every file below `dist` and the "security.csp" map of the
    // configuration file. The error text says what could not be read.
    static std::optional<PageFiles> load(const std::filesystem::path& dist, const std::filesystem::path& config,
                                         std::string* error);

    PageAnswer answer(std::string_view request_path) const;

    const std::string& policy() const { return policy_; }

private:
    std::map<std::string, std::string> files_;  // key ("/index.html") -> content
    std::string policy_;
};

std::string normalize_page_path(std::string_view request_path);
std::vector<std::string> page_candidate_keys(std::string_view normalized);
std::string script_digest_source(std::string_view script);

}  // namespace oh::test
