#pragma once
// The operator's paths on every HTTP listener of a node: "GET /health" (is the node up, which services
// it runs, can it reach its database) and "GET /metrics" (the node's figures in the Prometheus text
// format). Each listener answers with the figures of the whole process, its own and the other
// service's, so one scrape per node is enough.
//
// Only callers the gate admits see them. To every other caller the paths do not exist: the request goes
// on to the listener's own handler, which answers as it does any unknown path, so nothing tells them
// apart.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "server/net/HttpServer.h"
#include "server/net/Metrics.h"

namespace BrenvoServer {

class OpsEndpoints {
public:
    using Gate = std::function<bool(const std::string& remoteAddress)>;
    using Source = std::function<void(Metrics::TextWriter&)>;

    static constexpr const char* kHealthPath = "/health";
    static constexpr const char* kMetricsPath = "/metrics";

    explicit OpsEndpoints(Gate gate);

    // Serves the paths on `http` and adds its request counts to the figures under service=`service`.
    // Call before http.Listen.
    void Attach(const std::string& service, HttpServer& http);
    // Writes families of its own into every scrape (it runs on a handler thread, under this object's
    // lock: keep it to reading counts).
    void AddSource(Source source);
    // Whether something the node depends on answers ("database", "redis"); /health is 503 while one
    // does not, and each is a brenvo_dependency_up series. A check runs on every /health and /metrics.
    void AddCheck(std::string name, std::function<bool()> check);
    // Forgets the listeners, sources and checks (their objects are going away).
    void Clear();

    // The answer to a request for one of the paths from an admitted caller; nothing otherwise.
    std::optional<HttpResponse> Answer(const HttpRequest& request) const;

    std::string MetricsText() const;

private:
    struct Listener {
        std::string service;
        std::shared_ptr<const Metrics::HttpRouteMetrics> requests;
        const HttpServer* http;
    };
    HttpResponse Health() const;

    const Gate gate_;
    mutable std::mutex mutex_;
    std::vector<Listener> listeners_;
    std::vector<Source> sources_;
    std::vector<std::pair<std::string, std::function<bool()>>> checks_;
};

}  // namespace BrenvoServer
