/*
 * Keeps an ordered list of routes and finds the one that answers a method and path. Adding a route
 * cuts its pattern into segments once; a lookup cuts the request path by the same rules and
 * compares segment by segment, decoding only what lands in a capture. The first fitting route
 * wins, so the order of adding counts. Query strings are parsed separately, with the same
 * percent-decoder.
 */
#include "server/web/Router.h"

#include <strings.h>

namespace BrenvoServer {

namespace {

// The parts are views into the caller's buffer, which must outlive them. "/a/b/" gives "a" and
// "b", "/" gives one empty part, and no parts at all means the path did not start with '/'.
std::vector<std::string_view> SplitPath(std::string_view path) {
    std::vector<std::string_view> parts;
    if (path.empty() || path.front() != '/') return parts;
    path.remove_prefix(1);
    // One trailing slash is tolerated.
    if (!path.empty() && path.back() == '/') path.remove_suffix(1);
    while (true) {
        const size_t at = path.find('/');
        parts.push_back(path.substr(0, at));
        if (at == std::string_view::npos) break;
        path.remove_prefix(at + 1);
    }
    return parts;
}

bool IsCapture(std::string_view segment) {
    return segment.size() > 2 && segment.front() == '{' && segment.back() == '}';
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

const std::string& RequestContext::Param(const std::string& name) const {
    // Static because a reference to it is returned and has to outlive the call.
    static const std::string empty;
    const auto it = params.find(name);
    return it == params.end() ? empty : it->second;
}

std::optional<std::string> RequestContext::Query(const std::string& name) const {
    const auto it = query.find(name);
    if (it == query.end()) return std::nullopt;
    return it->second;
}

void Router::Add(std::string method, std::string pattern, Access access, RouteHandler handler,
                 bool hashesPassword, std::function<bool(const HttpRequest&)> skipsHashing) {
    // The initialisers follow the field order of Route; the {} is `segments`, filled next from
    // route.pattern because the parameter has been moved from.
    Route route{std::move(method), std::move(pattern),     access, std::move(handler), {},
                hashesPassword,    std::move(skipsHashing)};
    for (std::string_view part : SplitPath(route.pattern)) route.segments.emplace_back(part);
    routes_.push_back(std::move(route));
}

std::vector<std::string> Router::Patterns() const {
    std::vector<std::string> out;
    for (const Route& route : routes_) out.push_back(route.pattern);
    return out;
}

Router::Match Router::Find(std::string_view method, std::string_view path) const {
    Match match;
    const auto parts = SplitPath(path);
    if (parts.empty()) {
        match.status = Status::BadPath;
        return match;
    }
    bool pathKnown = false;
    for (const Route& route : routes_) {
        if (route.segments.size() != parts.size()) continue;
        std::map<std::string, std::string> params;
        bool ok = true;
        for (size_t i = 0; i < parts.size() && ok; ++i) {
            const std::string& segment = route.segments[i];
            if (IsCapture(segment)) {
                // Decoding comes after splitting, so "%2F" puts a '/' into the value without
                // adding a segment. A bad escape or an empty value rules out this route only.
                auto decoded = UrlDecode(parts[i], false);
                if (!decoded || decoded->empty()) {
                    ok = false;
                    break;
                }
                params[segment.substr(1, segment.size() - 2)] = std::move(*decoded);
            } else {
                ok = EqualsNoCase(segment, parts[i]);
            }
        }
        if (!ok) continue;
        pathKnown = true;
        // The path fits but the method, compared with letter case, does not. The search goes on,
        // since a later route may have the same path with this method.
        if (route.method != method) continue;
        match.status = Status::Found;
        // Points into routes_, so a later Add may leave it dangling.
        match.route = &route;
        match.params = std::move(params);
        return match;
    }
    match.status = pathKnown ? Status::WrongMethod : Status::NoPath;
    return match;
}

std::optional<std::string> UrlDecode(std::string_view text, bool plusIsSpace) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            // Both digits must be there: for "%4", i + 2 equals the size 2 and it is refused;
            // "%41" gives 4 * 16 + 1 = 65, 'A'.
            if (i + 2 >= text.size()) return std::nullopt;
            const int hi = HexValue(text[i + 1]), lo = HexValue(text[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

bool ParseQuery(std::string_view query, std::map<std::string, std::string>& out) {
    while (!query.empty()) {
        const size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
        if (pair.empty()) continue;
        const size_t eq = pair.find('=');
        // Splitting comes before decoding, so "%26" and "%3D" stay inside a value. Only the first
        // '=' counts: "a=b=c" gives "b=c", and a bare "a" gives an empty value.
        auto key = UrlDecode(pair.substr(0, eq), true);
        auto value = UrlDecode(eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1), true);
        if (!key || !value) return false;
        out.emplace(std::move(*key), std::move(*value));
    }
    return true;
}

}  // namespace BrenvoServer
