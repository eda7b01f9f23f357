/*
 * Sends blocking HTTP requests through one libcurl handle that lives as long as its client, and
 * reads the error code out of JSON replies. Request() resets the handle, sets it up afresh and
 * gathers the reply body through Collect. As the handle is shared state, one client must not be
 * used from two threads at once. A separate helper gives the MD5 of a text in hex.
 */
#include "TestHttp.h"

#include <curl/curl.h>
#include <openssl/evp.h>

#include <stdexcept>

namespace BrenvoTest {

namespace {

// curl aborts the transfer if the returned count differs from the bytes it passed in.
size_t Collect(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

}  // namespace

nlohmann::json HttpResult::Json() const { return nlohmann::json::parse(body, nullptr, false, true); }

int HttpResult::ResultCode() const {
    const auto j = Json();
    // A body that isn't JSON parses without throwing and is no object, so it ends here too.
    if (!j.is_object() || !j.contains("ResultCode") || !j["ResultCode"].is_number_integer()) return 0;
    return j["ResultCode"].get<int>();
}

TestHttp::TestHttp(std::string baseUrl, std::string from)
    : baseUrl_(std::move(baseUrl)), interface_(from.empty() ? "" : "host!" + from), curl_(curl_easy_init()) {
    if (!curl_) throw std::runtime_error("curl_easy_init failed");
}

TestHttp::~TestHttp() { curl_easy_cleanup(static_cast<CURL*>(curl_)); }

HttpResult TestHttp::Request(const std::string& method, const std::string& path, const std::string& body,
                             const std::vector<std::string>& headers) {
    CURL* curl = static_cast<CURL*>(curl_);
    // Clears the previous request's options, such as its method or body, but keeps open
    // connections for reuse.
    curl_easy_reset(curl);
    HttpResult result;
    const std::string url = baseUrl_ + path;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &result.body);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    if (!interface_.empty()) curl_easy_setopt(curl, CURLOPT_INTERFACE, interface_.c_str());
    if (method == "HEAD") curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    if (!body.empty() || method == "POST" || method == "PUT") {
        // curl keeps the pointer without copying, so `body` must outlive the perform call.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    }
    curl_slist* list = curl_slist_append(nullptr, "Content-Type: application/json");
    bool expect = false;
    for (const auto& h : headers) {
        list = curl_slist_append(list, h.c_str());
        expect = expect || h.rfind("Expect:", 0) == 0;
    }
    // curl would otherwise wait for "100 Continue" before sending a larger body.
    if (!expect) list = curl_slist_append(list, "Expect:");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
    const CURLcode rc = curl_easy_perform(curl);
    // When the transfer fails the status stays 0.
    if (rc == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
    // The handle uses the list during the transfer, so it is freed only afterwards.
    curl_slist_free_all(list);
    return result;
}

std::string Md5Hex(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(text.data(), text.size(), digest, &size, EVP_md5(), nullptr);
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < size; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

}  // namespace BrenvoTest
