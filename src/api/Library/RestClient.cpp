/*
 * Assembles REST requests into jobs for Engine::HttpWorker and converts its results back into
 * RestResponse. ExecuteAsync gets the address from BuildUrl, gathers client-wide and per-request
 * headers, adds the token and the body, then submits. The other setters only store values, and the
 * default headers and token are read at submission, so changing them later does not affect
 * requests already submitted.
 */
#include "api/Library/RestClient.h"

#include <memory>

#include "engine/HttpWorker.h"

namespace Brenvo::Library {

const char* MethodName(Method method) {
    switch (method) {
        case Method::Get:
            return "GET";
        case Method::Post:
            return "POST";
        case Method::Put:
            return "PUT";
        case Method::Delete:
            return "DELETE";
    }
    // Reached only by a value outside the four enumerators.
    return "GET";
}

void RestRequest::AddQueryParameter(std::string name, std::string value) {
    query_.emplace_back(std::move(name), std::move(value));
}

void RestRequest::AddHeader(std::string name, std::string value) {
    headers_.emplace_back(std::move(name), std::move(value));
}

RestClient::RestClient(std::string baseUrl) : baseUrl_(std::move(baseUrl)) {}

void RestClient::AddDefaultHeader(std::string name, std::string value) {
    defaultHeaders_.emplace_back(std::move(name), std::move(value));
}

std::string FormEncode(const std::string& text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    // Bytes are taken as unsigned so that those from 0x80 up give table indexes within 0 to 15:
    // the UTF-8 pair C3 A9 becomes "%C3%A9".
    for (unsigned char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '_' || c == '.' || c == '!' || c == '*' || c == '(' || c == ')') {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            // A literal '+' in the text falls to the next branch and becomes "%2B", so it stays
            // distinct from a blank.
            out += '+';
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Trailing slashes of the base are dropped and one is added if the resource does not start with
// its own: "base//" with "users" and "base/" with "/users" both give "base/users". An empty
// resource adds nothing.
std::string RestClient::BuildUrl(const RestRequest& request) const {
    std::string base = baseUrl_;
    while (!base.empty() && base.back() == '/') base.pop_back();
    const std::string& resource = request.Resource();
    std::string url = base;
    if (!resource.empty() && resource.front() != '/') url += '/';
    url += resource;
    // The resource may bring its own query: "users?page=2" with the parameter q = "a b" ends as
    // "users?page=2&q=a+b".
    bool first = url.find('?') == std::string::npos;
    for (const auto& [name, value] : request.QueryParameters()) {
        url += first ? '?' : '&';
        first = false;
        url += FormEncode(name) + "=" + FormEncode(value);
    }
    return url;
}

void RestClient::ExecuteAsync(const RestRequest& request, std::function<void(RestResponse)> done) const {
    Engine::HttpRequest job;
    job.url = BuildUrl(request);
    job.method = MethodName(request.GetMethod());
    job.timeoutMs = static_cast<long>(request.timeoutSeconds * 1000);
    job.connectTimeoutMs = 15000;
    job.acceptCompressed = true;
    // Headers accumulate instead of replacing each other: a name present in both lists yields two
    // lines, the default one first.
    for (const auto& [name, value] : defaultHeaders_) job.headerLines.push_back(name + ": " + value);
    for (const auto& [name, value] : request.Headers()) job.headerLines.push_back(name + ": " + value);
    if (bearerToken_) job.headerLines.push_back("Authorization: Bearer " + *bearerToken_);
    if (request.Body()) {
        job.headerLines.push_back("Content-Type: application/json");
        job.body = request.Body();
    }
    Engine::HttpWorker::Instance().Submit(std::move(job),
                                          [done = std::move(done)](Engine::HttpResult result) {
                                              // A caller that passes no callback still has its
                                              // request sent; only the result is discarded.
                                              if (!done) return;
                                              RestResponse response;
                                              response.StatusCode = static_cast<int>(result.status);
                                              response.Content = std::move(result.body);
                                              response.Completed = result.completed;
                                              response.ErrorMessage = std::move(result.error);
                                              done(std::move(response));
                                          });
}

}  // namespace Brenvo::Library
