#include "commands/curl_http_client.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "commands/login_transport.h"

namespace oh {

namespace {

constexpr long kTotalTimeLimitSeconds = 30;

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

size_t append_body(char* data, size_t size, size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

bool targets_loopback(const std::string& address) {
    CURLU* url = curl_url();
    if (!url) return false;
    bool loopback = false;
    char* host = nullptr;
    if (curl_url_set(url, CURLUPART_URL, address.c_str(), 0) == CURLUE_OK &&
        curl_url_get(url, CURLUPART_HOST, &host, 0) == CURLUE_OK && host) {
        loopback = is_loopback_host(host);
        curl_free(host);
    }
    curl_url_cleanup(url);
    return loopback;
}

}  // namespace

HttpPostOutcome CurlHttpClient::post_json(const std::string& url, const std::string& json_body) {
    static std::once_flag initialised;
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    HttpPostOutcome outcome;
    std::unique_ptr<CURL, EasyDeleter> handle(curl_easy_init());
    if (!handle) {
        outcome.error = "cannot start an HTTP request";
        return outcome;
    }
    std::unique_ptr<curl_slist, ListDeleter> headers(curl_slist_append(nullptr, "Content-Type: application/json"));
    char error_buffer[CURL_ERROR_SIZE] = {};

    CURL* h = handle.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT, kTotalTimeLimitSeconds);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // A proxy would carry a loopback request, password and all, off this machine.
    if (targets_loopback(url)) curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, json_body.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(json_body.size()));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, append_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &outcome.body);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer);

    CURLcode result = curl_easy_perform(h);
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    if (status != 0) outcome.status = status;
    if (result != CURLE_OK) outcome.error = error_buffer[0] ? std::string(error_buffer) : curl_easy_strerror(result);
    return outcome;
}

}  // namespace oh
