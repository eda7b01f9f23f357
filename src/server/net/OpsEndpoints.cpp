/*
 * Answers health and metrics requests ahead of a listener's own handler. Attach installs Answer on
 * an HttpServer and records that listener; a request then has to pass the path test and the gate
 * before Health or MetricsText builds the body. Listeners, sources and checks share one mutex,
 * which both builders hold while they call the stored callbacks, so a callback must not call back
 * into this object.
 */
#include "server/net/OpsEndpoints.h"

#include <string_view>
#include <utility>

namespace BrenvoServer {

namespace {

using Type = Metrics::TextWriter::Type;

HttpResponse Text(int status, std::string body, std::string contentType) {
    HttpResponse out;
    out.status = status;
    out.body = std::move(body);
    out.contentType = std::move(contentType);
    return out;
}

}  // namespace

OpsEndpoints::OpsEndpoints(Gate gate) : gate_(std::move(gate)) {}

void OpsEndpoints::Attach(const std::string& service, HttpServer& http) {
    http.DeclareRoutes({kHealthPath, kMetricsPath});
    // The handler holds a bare this, so the object has to outlive the requests the server may
    // still pass to it. Clear empties the lists but does not take the handler off.
    http.SetFrontHandler([this](const HttpRequest& request) { return Answer(request); });
    std::lock_guard lock(mutex_);
    listeners_.push_back({service, http.RequestMetrics(), &http});
}

void OpsEndpoints::AddSource(Source source) {
    std::lock_guard lock(mutex_);
    sources_.push_back(std::move(source));
}

void OpsEndpoints::AddCheck(std::string name, std::function<bool()> check) {
    std::lock_guard lock(mutex_);
    checks_.emplace_back(std::move(name), std::move(check));
}

// Has to run before an attached HttpServer is destroyed, because MetricsText calls through its raw
// pointer. Taking the mutex also waits for a scrape in progress.
void OpsEndpoints::Clear() {
    std::lock_guard lock(mutex_);
    listeners_.clear();
    sources_.clear();
    checks_.clear();
}

std::optional<HttpResponse> OpsEndpoints::Answer(const HttpRequest& request) const {
    const std::string_view target = request.target;
    // Without a '?' find gives npos and substr keeps the whole target; "/metrics?x=1" is matched
    // as "/metrics".
    const std::string_view path = target.substr(0, target.find('?'));
    const bool health = path == kHealthPath;
    if (!health && path != kMetricsPath) return std::nullopt;
    // An empty gate admits nobody. It is asked before the method is looked at, so a refused POST
    // falls through too instead of getting a telltale 405.
    if (!gate_ || !gate_(request.remoteAddress)) return std::nullopt;
    HttpResponse out;
    if (request.method != "GET") {
        out = Text(405, "only GET\n", "text/plain; charset=utf-8");
        out.headers.emplace_back("Allow", "GET");
    } else if (health) {
        out = Health();
    } else {
        out = Text(200, MetricsText(), std::string(Metrics::kContentType));
    }
    out.route = health ? kHealthPath : kMetricsPath;
    return out;
}

HttpResponse OpsEndpoints::Health() const {
    std::lock_guard lock(mutex_);
    std::string services, checks;
    for (const auto& l : listeners_) services += (services.empty() ? "\"" : ",\"") + l.service + '"';
    bool up = true;
    for (const auto& [name, check] : checks_) {
        // Called before the && so that a failed check does not skip the later ones; the body
        // reports each of them.
        const bool answers = check();
        up = up && answers;
        checks += ",\"" + name + (answers ? "\":\"reachable\"" : "\":\"unreachable\"");
    }
    std::string body = std::string(R"({"status":")") + (up ? "up" : "degraded") + R"(","services":[)" +
                       services + "]" + checks + "}\n";
    return Text(up ? 200 : 503, std::move(body), "application/json; charset=utf-8");
}

std::string OpsEndpoints::MetricsText() const {
    std::lock_guard lock(mutex_);
    Metrics::TextWriter out;
    out.Family("brenvo_node_service", "Services this process runs (1 for each).", Type::Gauge);
    for (const auto& l : listeners_) out.Sample("brenvo_node_service", {{"service", l.service}}, 1.0);
    out.Family("brenvo_http_open_connections", "Open connections of each HTTP listener.", Type::Gauge);
    for (const auto& l : listeners_)
        out.Sample("brenvo_http_open_connections", {{"service", l.service}},
                   static_cast<uint64_t>(l.http->ConnectionCount()));
    out.Family("brenvo_http_requests_total",
               "HTTP requests answered, by route pattern (\"other\": no route), method and status class.",
               Type::Counter);
    // A family's samples must follow its own header, hence one loop over the listeners per family.
    for (const auto& l : listeners_) l.requests->WriteRequests(out, l.service);
    out.Family("brenvo_http_request_duration_seconds",
               "Time from a request's last byte to its answer, by route pattern.", Type::Histogram);
    for (const auto& l : listeners_) l.requests->WriteDurations(out, l.service);
    out.Family("brenvo_dependency_up",
               "Whether the database (or Redis) answered (1) or not (0) at this scrape.", Type::Gauge);
    for (const auto& [name, check] : checks_)
        out.Sample("brenvo_dependency_up", {{"name", name}}, check() ? 1.0 : 0.0);
    for (const auto& source : sources_) source(out);
    return out.Take();
}

}  // namespace BrenvoServer
