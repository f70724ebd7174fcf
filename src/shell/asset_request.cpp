/*
 * Answers a request path from the asset table. The path is normalised and up to four keys are
 * tried in order. The first key whose stream decodes supplies the content and a content type
 * chosen by extension. For HTML it also supplies a Content-Security-Policy built from the
 * configured directives plus the table's digests for that key.
 */
#include "shell/asset_request.h"

namespace oh::shell {

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // An escape needs two characters after the "%": "a%2Fb" becomes "a/b", while "%G1" and a
        // "%" too close to the end are copied as they are.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hex_value(text[i + 1]), low = hex_value(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += text[i];  // a stray "%" stays as it is
    }
    return out;
}

bool is_html(std::string_view key) { return key.ends_with(".html"); }

}  // namespace

std::string normalize_request_path(std::string_view request_path) {
    // The trailing slash is cut before decoding, so "/docs/" gives "docs", and "/" gives "", which
    // then becomes "index.html".
    if (request_path.ends_with('/')) request_path.remove_suffix(1);
    std::string path = percent_decode(request_path);
    if (path.starts_with('/')) path.erase(0, 1);
    if (path.empty()) path = "index.html";
    return path;
}

std::vector<std::string> candidate_keys(std::string_view normalized_path) {
    const std::string key = "/" + std::string(normalized_path);
    // For "docs" this gives "/docs", "/docs.html", "/docs/index.html", then "/index.html". The
    // last key answers any path the table lacks, as long as it decodes.
    return {key, key + ".html", key + "/index.html", "/index.html"};
}

std::string_view content_type_for(std::string_view key) {
    // Suffixes compare case-sensitively, so "/A.HTML" is served as plain bytes with no policy.
    if (key.ends_with(".html")) return "text/html; charset=utf-8";
    if (key.ends_with(".js")) return "text/javascript; charset=utf-8";
    if (key.ends_with(".css")) return "text/css; charset=utf-8";
    return "application/octet-stream";
}

std::string content_security_policy(const CspDirectives& directives, const std::vector<std::string>& script_digests) {
    std::string policy;
    // The map orders directives by name, and digests join only a directive named exactly
    // script-src; with no such directive they are dropped. For example, default-src 'self' and
    // script-src 'self' with digest D give "default-src 'self'; script-src 'self' D".
    for (const auto& [name, sources] : directives) {
        if (!policy.empty()) policy += "; ";
        policy += name + " " + sources;
        if (name == "script-src")
            for (const std::string& digest : script_digests) policy += " " + digest;
    }
    return policy;
}

std::optional<AssetAnswer> answer_request(const AssetTable& table, const CspDirectives& directives,
                                          std::string_view request_path) {
    for (const std::string& key : candidate_keys(normalize_request_path(request_path))) {
        std::optional<std::string> content = table.get(key);
        if (!content) continue;  // missing, or a stream that does not decode: try the next fallback
        AssetAnswer answer{key, std::move(*content), std::string(content_type_for(key)), std::nullopt};
        if (is_html(key)) answer.content_security_policy = content_security_policy(directives, table.digests(key));
        return answer;
    }
    return std::nullopt;
}

}  // namespace oh::shell
