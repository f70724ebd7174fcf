// How the page's scheme answers a request path from the asset table: the path
// rules and fallbacks, the content type from the extension, and the
// Content-Security-Policy that goes with an HTML answer.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/asset_table.h"

namespace oh::shell {

// Directive name -> its sources, blank-separated.
using CspDirectives = std::map<std::string, std::string, std::less<>>;

struct AssetAnswer {
    std::string key;  // the table key that answered
    std::string content;
    std::string content_type;
    std::optional<std::string> content_security_policy;  // HTML answers only
};

// One trailing "/" removed, percent escapes decoded, one leading "/" removed;
// an empty result is "index.html".
std::string normalize_request_path(std::string_view request_path);

// The keys tried for a normalised path, in order: "/p", "/p.html",
// "/p/index.html", "/index.html".
std::vector<std::string> candidate_keys(std::string_view normalized_path);

// By extension: HTML, JavaScript, CSS; anything else is plain bytes.
std::string_view content_type_for(std::string_view key);

// "name sources" per directive joined by "; ", with the digests added to script-src.
std::string content_security_policy(const CspDirectives& directives, const std::vector<std::string>& script_digests);

// The answer for a request path, or none when not even "/index.html" decodes.
std::optional<AssetAnswer> answer_request(const AssetTable& table, const CspDirectives& directives,
                                          std::string_view request_path);

}  // namespace oh::shell
