#pragma once
// Method + path pattern → handler. A pattern is a path whose segments are literals (matched without
// regard to letter case, like the service's clients expect) or "{name}" captures of one segment.
// Each group of paths registers itself from its own file (see Routes.h).

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/net/HttpServer.h"

namespace BrenvoServer {

enum class Access {
    Public,         // no token needed; a valid token still identifies the caller
    Authenticated,  // a valid bearer token of an account in good standing
};

// What a handler knows about the request it answers.
struct RequestContext {
    const HttpRequest& request;
    std::string pattern;                        // the matched route, safe to log
    std::map<std::string, std::string> params;  // path captures, percent-decoded
    std::map<std::string, std::string> query;   // query parameters, form-decoded (first value wins)
    int64_t userId = 0;                         // the authenticated account, 0 when none
    int64_t sessionId = 0;
    std::string deviceId;  // the "deviceId" header

    const std::string& Param(const std::string& name) const;
    std::optional<std::string> Query(const std::string& name) const;
};

using RouteHandler = std::function<HttpResponse(RequestContext&)>;

struct Route {
    std::string method;
    std::string pattern;
    Access access;
    RouteHandler handler;
    std::vector<std::string> segments;
    bool hashesPassword = false;  // runs on the server's bounded hashing lane ...
    // ... unless this says the request will be answered without hashing (a login that must wait): it
    // runs on the shared pool then, so that refusals do not crowd out the logins that hash. It runs on
    // an I/O thread: memory only.
    std::function<bool(const HttpRequest&)> skipsHashing;
};

class Router {
public:
    void Add(std::string method, std::string pattern, Access access, RouteHandler handler,
             bool hashesPassword = false, std::function<bool(const HttpRequest&)> skipsHashing = {});

    enum class Status { Found, NoPath, WrongMethod, BadPath };
    struct Match {
        Status status = Status::NoPath;
        const Route* route = nullptr;
        std::map<std::string, std::string> params;
    };
    // `path` is the target without its query.
    Match Find(std::string_view method, std::string_view path) const;
    std::vector<std::string> Patterns() const;  // of every route, in the order added

private:
    std::vector<Route> routes_;
};

// Percent-decoding; `plusIsSpace` for form-encoded query values. Nothing for a malformed escape.
std::optional<std::string> UrlDecode(std::string_view text, bool plusIsSpace);
// Splits "a=1&b=2"; false for a malformed escape.
bool ParseQuery(std::string_view query, std::map<std::string, std::string>& out);

}  // namespace BrenvoServer
