/*
 * Sends one JSON POST through libcurl and collects the status, body and error text into an
 * HttpPostOutcome. Process-wide initialisation runs lazily under a mutex. Each request gets its
 * own easy handle and header list, freed by the deleters. Options applies the settings in order
 * and stops at the first failure, and the write callback enforces the body limit and wipes any
 * buffer left behind when the body grows.
 */
#include "commands/curl_http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include <openssl/crypto.h>

#include "commands/login_transport.h"

namespace oh {

namespace {

// Passed as CURLOPT_TIMEOUT, which limits the whole transfer, connecting included.
constexpr long kTotalTimeLimitSeconds = 30;

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Where the body goes while it arrives.
struct BodySink {
    std::string& body;
    std::size_t limit;
    bool too_large = false;
};

// The body may hold a token: every buffer it leaves behind is wiped.
void grow_wiped(std::string& body, std::size_t needed) {
    // Reserves the larger of the needed size and twice the current capacity before copying: a
    // capacity of 64 that needs 70 reserves 128.
    std::string larger;
    larger.reserve(std::max(needed, body.capacity() * 2));
    larger = body;
    // The old bytes are cleared before the swap hands the old buffer to `larger`, which frees it
    // on return.
    OPENSSL_cleanse(body.data(), body.size());
    body.swap(larger);
}

size_t append_body(char* data, size_t size, size_t count, void* target) {
    auto& sink = *static_cast<BodySink*>(target);
    const size_t length = size * count;
    // Written as a subtraction so a huge length cannot overflow a sum. The body only grows within
    // the limit, so limit minus size cannot wrap.
    if (length > sink.limit - sink.body.size()) {
        sink.too_large = true;
        return CURL_WRITEFUNC_ERROR;  // ends the transfer
    }
    // Growing by hand instead of letting append reallocate means no freed buffer keeps an
    // uncleared copy of the body.
    if (sink.body.size() + length > sink.body.capacity()) grow_wiped(sink.body, sink.body.size() + length);
    sink.body.append(data, length);
    return length;
}

bool targets_loopback(const std::string& address) {
    CURLU* url = curl_url();
    // If no URL handle can be made, the target is treated as not loopback and the proxy setting is
    // left unchanged.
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

// Tried again at the next request when it failed, so one failure does not end
// every later login of the process.
CURLcode global_init_result() {
    static std::mutex mutex;
    static bool initialised = false;
    std::lock_guard held(mutex);
    if (initialised) return CURLE_OK;
    const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
    initialised = result == CURLE_OK;
    return result;
}

// Each option either takes or the request is not sent: a request without its
// limits (protocols, certificate checks, time limit, no proxy) must not go out.
class Options {
public:
    explicit Options(CURL* handle) : handle_(handle) {}

    template <class Value>
    Options& set(CURLoption option, Value value) {
        // After one setting fails, every later set is skipped, and result keeps the code of the
        // first failure.
        if (result_ == CURLE_OK) result_ = curl_easy_setopt(handle_, option, value);
        return *this;
    }
    CURLcode result() const { return result_; }

private:
    CURL* handle_;
    CURLcode result_ = CURLE_OK;
};

}  // namespace

std::string body_too_large_text(std::size_t body_limit) {
    return "the response body is larger than " + std::to_string(body_limit) + " bytes";
}

HttpPostOutcome CurlHttpClient::post_json(const std::string& url, const std::string& json_body) {
    HttpPostOutcome outcome;
    if (CURLcode initialised = global_init_result(); initialised != CURLE_OK) {
        outcome.error = std::string("cannot start the HTTP client: ") + curl_easy_strerror(initialised);
        return outcome;
    }
    std::unique_ptr<CURL, EasyDeleter> handle(curl_easy_init());
    if (!handle) {
        outcome.error = "cannot start an HTTP request";
        return outcome;
    }
    std::unique_ptr<curl_slist, ListDeleter> headers(curl_slist_append(nullptr, "Content-Type: application/json"));
    if (!headers) {
        outcome.error = "cannot start an HTTP request";
        return outcome;
    }
    // libcurl fills this with a detailed message. While it stays empty, the generic
    // curl_easy_strerror text is used instead.
    char error_buffer[CURL_ERROR_SIZE] = {};
    BodySink sink{outcome.body, body_limit_};

    CURL* h = handle.get();
    Options options(h);
    options.set(CURLOPT_ERRORBUFFER, error_buffer)
        .set(CURLOPT_URL, url.c_str())
        .set(CURLOPT_PROTOCOLS_STR, "http,https")
        .set(CURLOPT_FOLLOWLOCATION, 0L)
        .set(CURLOPT_SSL_VERIFYPEER, 1L)
        .set(CURLOPT_SSL_VERIFYHOST, 2L)
        .set(CURLOPT_TIMEOUT, kTotalTimeLimitSeconds)
        .set(CURLOPT_NOSIGNAL, 1L)
        .set(CURLOPT_HTTPHEADER, headers.get())
        .set(CURLOPT_POSTFIELDS, json_body.data())
        .set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(json_body.size()))
        .set(CURLOPT_WRITEFUNCTION, append_body)
        .set(CURLOPT_WRITEDATA, &sink);
    // A proxy would carry a loopback request, password and all, off this machine.
    if (targets_loopback(url)) options.set(CURLOPT_NOPROXY, "*");
    // A handle that is missing any setting is never performed.
    if (options.result() != CURLE_OK) {
        outcome.error = error_buffer[0] ? std::string(error_buffer) : curl_easy_strerror(options.result());
        return outcome;
    }

    CURLcode result = curl_easy_perform(h);
    long status = 0;
    // A status of 0 means no response arrived, so outcome.status is left unset.
    if (curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status != 0)
        outcome.status = status;
    // An over-limit body takes precedence over the transfer error, which in that case is only the
    // abort returned by the write callback.
    if (sink.too_large) {
        OPENSSL_cleanse(outcome.body.data(), outcome.body.size());
        outcome.body.clear();
        outcome.error = body_too_large_text(body_limit_);
    } else if (result != CURLE_OK) {
        outcome.error = error_buffer[0] ? std::string(error_buffer) : curl_easy_strerror(result);
    }
    return outcome;
}

}  // namespace oh
