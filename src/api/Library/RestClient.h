#pragma once
// The HTTP REST client under the web API: a base address, default headers, an optional bearer token,
// and requests executed on the HTTP worker thread with a completion callback.

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Brenvo::Library {

enum class Method { Get, Post, Put, Delete };
const char* MethodName(Method method);

class RestRequest {
public:
    explicit RestRequest(std::string resource, Method method = Method::Get)
        : resource_(std::move(resource)), method_(method) {}

    const std::string& Resource() const { return resource_; }
    Method GetMethod() const { return method_; }
    void SetMethod(Method method) { method_ = method; }

    // Appended to the address form-encoded ("name=value").
    void AddQueryParameter(std::string name, std::string value);
    const std::vector<std::pair<std::string, std::string>>& QueryParameters() const { return query_; }

    void AddHeader(std::string name, std::string value);
    const std::vector<std::pair<std::string, std::string>>& Headers() const { return headers_; }

    // The body, sent as "application/json".
    void AddJsonBody(std::string json) { body_ = std::move(json); }
    const std::optional<std::string>& Body() const { return body_; }

    // Seconds before an unanswered request completes with status 0.
    double timeoutSeconds = 100;

private:
    std::string resource_;
    Method method_;
    std::vector<std::pair<std::string, std::string>> query_;
    std::vector<std::pair<std::string, std::string>> headers_;
    std::optional<std::string> body_;
};

class RestResponse {
public:
    int StatusCode = 0;        // 0 when no answer came
    std::string Content;       // the body text
    bool Completed = false;    // the exchange finished (an HTTP answer was read)
    std::string ErrorMessage;  // why the exchange did not finish
    bool IsSuccessful() const { return Completed && StatusCode >= 200 && StatusCode <= 299; }
};

class RestClient {
public:
    explicit RestClient(std::string baseUrl);

    const std::string& BaseUrl() const { return baseUrl_; }
    void AddDefaultHeader(std::string name, std::string value);
    const std::vector<std::pair<std::string, std::string>>& DefaultHeaders() const { return defaultHeaders_; }

    // Every request then carries "Authorization: Bearer <token>". The token is never written to logs.
    void SetBearerToken(std::string token) { bearerToken_ = std::move(token); }
    bool HasAuthenticator() const { return bearerToken_.has_value(); }

    // The full address of a request: the base address, the resource and the query.
    std::string BuildUrl(const RestRequest& request) const;

    // Starts the request on the HTTP worker. `done` runs exactly once, on the worker thread.
    void ExecuteAsync(const RestRequest& request, std::function<void(RestResponse)> done) const;

private:
    std::string baseUrl_;
    std::vector<std::pair<std::string, std::string>> defaultHeaders_;
    std::optional<std::string> bearerToken_;
};

// Form encoding of UTF-8 text: blank as "+", letters, digits and -_.!*() kept, other bytes as %XX.
std::string FormEncode(const std::string& text);

}  // namespace Brenvo::Library
