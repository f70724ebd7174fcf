/*
 * Decides whether a login address may carry credentials: libcurl's URL parser splits the address,
 * https passes, http passes only for a loopback host, and any other scheme is refused with a
 * reason text.
 */
#include "commands/login_transport.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace oh {

namespace {

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

std::string lower(std::string text) {
    // Each character goes through unsigned char, because tolower on a negative char is undefined;
    // only ASCII letters change.
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::optional<std::string> url_part(CURLU* url, CURLUPart part) {
    char* text = nullptr;
    if (curl_url_get(url, part, &text, 0) != CURLUE_OK || !text) return std::nullopt;
    std::string copy(text);
    curl_free(text);
    return copy;
}

}  // namespace

bool is_loopback_host(const std::string& raw_host) {
    std::string host = lower(raw_host);
    // The brackets are stripped so that "[::1]" reaches inet_pton as "::1".
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    if (host == "localhost") return true;
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) return std::ranges::equal(v6.s6_addr, in6addr_loopback.s6_addr);
    return false;
}

std::optional<std::string> login_transport_refusal(const std::string& address) {
    std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    if (!url) return "cannot parse the login address";
    // CURLU_NON_SUPPORT_SCHEME lets any scheme parse, so an unknown scheme is named in the refusal
    // below instead of failing here.
    CURLUcode parsed = curl_url_set(url.get(), CURLUPART_URL, address.c_str(), CURLU_NON_SUPPORT_SCHEME);
    if (parsed != CURLUE_OK) return std::string(curl_url_strerror(parsed));
    std::string scheme = lower(url_part(url.get(), CURLUPART_SCHEME).value_or(""));
    if (scheme == "https") return std::nullopt;
    if (scheme != "http") return "unsupported protocol \"" + scheme + "\": only http and https are used";
    if (!is_loopback_host(url_part(url.get(), CURLUPART_HOST).value_or("")))
        return "refusing to send credentials over plain HTTP to a non-loopback host";
    return std::nullopt;
}

}  // namespace oh
