/*
 * Serves the built page from disk for tests. load reads every file under the page folder into a
 * map keyed "/relative/path", digests each script, and builds one Content-Security-Policy from the
 * configuration's security.csp directives. answer turns a request path into a key with
 * normalize_page_path, tries the keys from page_candidate_keys in order, and returns the first
 * stored file with a content type chosen by its extension.
 */
#include "page_files.h"

#include <openssl/sha.h>

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "core/crypto/base64.h"

namespace oh::test {
namespace {

// Returns nullopt when the file cannot be opened; load then skips that file instead of failing.
std::optional<std::string> read_whole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Returns -1 for any non-hex character, so a malformed escape such as "%zz" stays literal.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Only .html, .js and .css get specific types; any other extension falls back to octet-stream.
std::string content_type_for(std::string_view key) {
    if (key.ends_with(".html")) return "text/html; charset=utf-8";
    if (key.ends_with(".js")) return "text/javascript";
    if (key.ends_with(".css")) return "text/css";
    return "application/octet-stream";
}

}  // namespace

std::string normalize_page_path(std::string_view request_path) {
    std::string_view p = request_path;
    if (p.ends_with('/')) p.remove_suffix(1);
    std::string decoded;
    for (size_t i = 0; i < p.size(); ++i) {
        // A '%' needs two more characters after it; a trailing "%4" is kept as typed.
        if (p[i] == '%' && i + 2 < p.size()) {
            const int hi = hex_value(p[i + 1]);
            const int lo = hex_value(p[i + 2]);
            if (hi >= 0 && lo >= 0) {
                decoded.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        decoded.push_back(p[i]);
    }
    // Example: "/docs%2Fa/" loses its trailing slash, decodes to "/docs/a", then becomes "docs/a";
    // "/" and "" both end up as "index.html".
    if (decoded.starts_with('/')) decoded.erase(0, 1);
    if (decoded.empty()) decoded = "index.html";
    return decoded;
}

std::vector<std::string> page_candidate_keys(std::string_view normalized) {
    const std::string p(normalized);
    // For "docs/a" this tries "/docs/a", "/docs/a.html", "/docs/a/index.html", then "/index.html"
    // as the last fallback.
    return {"/" + p, "/" + p + ".html", "/" + p + "/index.html", "/index.html"};
}

std::string script_digest_source(std::string_view script) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(script.data()), script.size(), digest);
    return "'sha256-" + base64_encode(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest)) + "'";
}

std::optional<PageFiles> PageFiles::load(const std::filesystem::path& dist, const std::filesystem::path& config,
                                         std::string* error) {
    PageFiles page;
    std::error_code ec;
    // Iteration stops at the first error, which then counts as a missing page below.
    for (auto it = std::filesystem::recursive_directory_iterator(dist, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file()) continue;
        auto content = read_whole(it->path());
        if (!content) continue;
        page.files_["/" + std::filesystem::relative(it->path(), dist).generic_string()] = std::move(*content);
    }
    if (ec || !page.files_.contains("/index.html")) {
        if (error) *error = "no built page (index.html) in " + dist.string();
        return std::nullopt;
    }
    std::vector<std::string> digests;
    // The map is sorted by key, so script digests appear in path order.
    for (const auto& [key, content] : page.files_)
        if (key.ends_with(".js")) digests.push_back(script_digest_source(content));

    auto config_text = read_whole(config);
    if (!config_text) {
        if (error) *error = "cannot read " + config.string();
        return std::nullopt;
    }
    // Directive order is the configuration map's (by name), as the program assembles it.
    std::map<std::string, std::string> directives;
    try {
        const nlohmann::json parsed = nlohmann::json::parse(*config_text);
        for (const auto& [name, sources] : parsed.at("security").at("csp").items())
            directives[name] = sources.get<std::string>();
    } catch (const nlohmann::json::exception& e) {
        if (error) *error = std::string("bad configuration: ") + e.what();
        return std::nullopt;
    }
    std::string policy;
    for (const auto& [name, sources] : directives) {
        if (!policy.empty()) policy += "; ";
        policy += name + " " + sources;
        // Digests are appended only to a script-src directive; without one, the policy carries no
        // digests. Example: default-src 'self' and script-src 'self' give "default-src 'self';
        // script-src 'self' 'sha256-…'".
        if (name == "script-src")
            for (const auto& digest : digests) policy += " " + digest;
    }
    page.policy_ = std::move(policy);
    return page;
}

PageAnswer PageFiles::answer(std::string_view request_path) const {
    for (const auto& key : page_candidate_keys(normalize_page_path(request_path))) {
        auto it = files_.find(key);
        if (it == files_.end()) continue;
        PageAnswer answer{key, it->second, content_type_for(key), std::nullopt};
        // Only HTML answers carry the policy; scripts and styles go out without it.
        if (key.ends_with(".html")) answer.content_security_policy = policy_;
        return answer;
    }
    return {};  // unreachable: load() insists on /index.html
}

}  // namespace oh::test
