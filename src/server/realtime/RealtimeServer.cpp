/*
 * Joins a TCP stream, an HTTP side and a UDP relay to one shared core of hub, function registry
 * and HTTP API, and answers the calls that other cluster nodes send. Requests from clients reach
 * the API through the HTTP server's two handlers, and calls from nodes reach it through the
 * callbacks set on the cluster link. SetCluster has to come before ListenTcp and ListenHttp, which
 * look at the hub's cluster when they start. Stopping runs once and goes from the listeners
 * through the modules to the connections.
 */
#include "server/realtime/RealtimeServer.h"

#include <strings.h>

#include <boost/asio.hpp>
#include <iterator>
#include <mutex>
#include <utility>
#include <vector>

#include "server/net/HttpServer.h"
#include "server/net/OpsEndpoints.h"
#include "server/realtime/ClientHub.h"
#include "server/realtime/ClusterLink.h"
#include "server/realtime/HttpApi.h"
#include "server/realtime/MicroService.h"
#include "server/realtime/RealtimeModule.h"
#include "server/realtime/TcpListener.h"
#include "server/realtime/UdpRelay.h"

namespace BrenvoServer {

namespace asio = boost::asio;

namespace {

// A node asks the node that holds an account's connection to close it (ForwardedCall), then the id.
const std::string kCloseAccountTarget = "/node/close-account/";
// A node's console asks another node for its /metrics text (for the dashboard of every node).
const std::string kMetricsTarget = "/node/metrics";

// Sessions and connections may outlive the server object until the io_context drops their handlers, so
// what they use is shared.
struct RealtimeCore {
    // `api` keeps references to the hub and the registry, so both must stay declared before it:
    // members are built in that order and destroyed in reverse.
    explicit RealtimeCore(asio::io_context& io) : hub(std::make_shared<ClientHub>(io)), api(*hub, registry) {}
    std::shared_ptr<ClientHub> hub;
    MicroServiceRegistry registry;
    HttpApi api;
    // The modules, for the calls other nodes send them (ModuleCall).
    std::mutex modulesMutex;
    // Weak, because the server object owns the modules: a core that outlives it does not keep them
    // alive.
    std::vector<std::weak_ptr<RealtimeModule>> modules;
};

// A module's call from another node: its caller checked as a micro-service's is, then the modules asked
// in turn. On a thread that may wait.
HttpResponse AnswerModuleCall(RealtimeCore& core, const ForwardedCall& call) {
    // What follows ModuleCallTarget is the module call's name, this mark and the caller's id:
    // "abc?netId=X1" gives the name "abc" and the caller "X1". The call handler has already
    // matched the prefix, so cutting it off by length is fine.
    constexpr std::string_view CallerMark = "?netId=";
    const std::string_view rest =
        std::string_view(call.target).substr(std::string_view(ModuleCallTarget).size());
    const size_t mark = rest.find(CallerMark);
    if (mark == std::string_view::npos) return HttpResponse{400, {}, {}, {}, {}};
    const std::string name(rest.substr(0, mark));
    const std::string caller(rest.substr(mark + CallerMark.size()));
    if (name.empty() || caller.empty() || caller.size() > ClientHub::ConnectionIdLength)
        return HttpResponse{400, {}, {}, {}, {}};
    std::optional<int64_t> tokenAccount;
    // Stays empty when the call carries no token, which CheckCaller can tell apart from a token
    // that proves no account (0).
    if (call.bearerToken) tokenAccount = core.hub->TokenAccount(*call.bearerToken);
    // Every refusal becomes 403 here, whatever code the hub gave.
    if (core.hub->CheckCaller(caller, call.remoteAddress, tokenAccount) != ApiResponseCode::Success)
        return HttpResponse{403, {}, {}, {}, {}};
    // Strong references are taken under the lock and the modules asked after it is released, so a
    // module that waits does not hold up AddModule and cannot be destroyed during its answer.
    std::vector<std::shared_ptr<RealtimeModule>> modules;
    {
        std::lock_guard lock(core.modulesMutex);
        for (const auto& weak : core.modules)
            if (auto module = weak.lock()) modules.push_back(std::move(module));
    }
    const MicroServiceCall asked{caller,          call.remoteAddress, nlohmann::json::object(),
                                 *core.hub,       tokenAccount,       true,
                                 call.bearerToken};
    // The first module that gives an answer ends the search, in the order they were added; 404
    // means that none knew the name.
    for (const auto& module : modules)
        if (auto answer = module->AnswerNodeCall(name, asked)) return std::move(*answer);
    return HttpResponse{404, {}, {}, {}, {}};
}

asio::ip::address ListenAddress(asio::io_context& io, const std::string& host) {
    boost::system::error_code ec;
    const auto address = asio::ip::make_address(host, ec);
    if (!ec) return address;
    asio::ip::tcp::resolver resolver(io);
    const auto results = resolver.resolve(host, "");  // throws for a name that does not resolve
    // Only the first address of a name is used, and its port is ignored because the callers supply
    // their own.
    return results.begin()->endpoint().address();
}

// The paths of the HTTP side (see HttpApi.h) as the request counts name them.
constexpr std::string_view kHttpRoutes[] = {
    "/client/count",           "/client/subscribeChannel",   "/client/unsubscribeChannel",
    "/client/addDataOnMemory", "/client/readClientMemory",   "/client/getChannelMembers",
    "/getCurrentTime",         "/microServices/callFunction"};

// Which of them a request's target names, matched like HttpApi does (any letter case, one trailing
// slash); "" for none.
std::string_view HttpRouteOf(std::string_view target) {
    // Without a '?' find gives npos and substr keeps the whole target. "/Client/Count/?x=1" is cut
    // to "/Client/Count" and answered as "/client/count".
    std::string_view path = target.substr(0, target.find('?'));
    if (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    // The view returned points into the constant table, not into the target, so it stays valid
    // after the request is gone.
    for (const std::string_view route : kHttpRoutes)
        if (route.size() == path.size() && strncasecmp(route.data(), path.data(), path.size()) == 0)
            return route;
    return {};
}

// Raises a configured time to a floor, so that zero or a negative number cannot become a timer
// that fires at once: with a floor of 10, both 0 and -5 give 10 ms.
std::chrono::milliseconds AtLeast(int ms, int floor) {
    return std::chrono::milliseconds(ms < floor ? floor : ms);
}

}  // namespace

class RealtimeServer::Impl {
public:
    Impl(asio::io_context& io_, const ServerOptions& options_)
        : io(io_), options(options_), core(std::make_shared<RealtimeCore>(io_)) {}

    asio::io_context& io;
    const ServerOptions options;
    std::shared_ptr<RealtimeCore> core;
    // The three listeners stay null until their Listen method is called, so a server may run with
    // only some of them.
    std::shared_ptr<TcpListener> tcp;
    std::unique_ptr<HttpServer> http;
    std::shared_ptr<UdpRelay> udp;
    // The owning list. It has no lock, unlike the core's weak one, so AddModule must not overlap
    // with SetCluster or Stop.
    std::vector<std::shared_ptr<RealtimeModule>> modules;
    std::once_flag stopped;
};

RealtimeServer::RealtimeServer(asio::io_context& io, const ServerOptions& options)
    : impl_(std::make_unique<Impl>(io, options)) {
    impl_->core->hub->SetMemoryLimits(options.rtcMemoryBytesPerConnection, options.rtcMemoryBytesTotal);
    impl_->core->hub->SetChannelAnswerLimit(options.rtcChannelAnswerBytes);
    impl_->core->hub->SetChannelLimit(options.rtcChannelsPerConnection);
}

void RealtimeServer::AddModule(std::shared_ptr<RealtimeModule> module) {
    // A module added after SetCluster is attached here, one added before it by SetCluster itself,
    // so either order works.
    if (const auto cluster = impl_->core->hub->Cluster()) module->AttachCluster(*cluster);
    {
        std::lock_guard lock(impl_->core->modulesMutex);
        impl_->core->modules.push_back(module);
    }
    impl_->modules.push_back(std::move(module));
}

RealtimeServer::~RealtimeServer() { Stop(); }

uint16_t RealtimeServer::ListenTcp() {
    StreamSettings settings;
    settings.pingInterval = AtLeast(impl_->options.rtcPingIntervalMs, 10);
    settings.pingTimeout = AtLeast(impl_->options.rtcPingTimeoutMs, 10);
    settings.writeQueueBytes = impl_->options.rtcWriteQueueBytes;
    impl_->tcp =
        std::make_shared<TcpListener>(impl_->io, impl_->core->hub, settings, impl_->options.rtcMaxConnections,
                                      impl_->options.rtcMaxConnectionsPerAddress);
    // Whether there is a cluster is read once, here; setting one later does not change a listener
    // that is already open.
    return impl_->tcp->Listen({ListenAddress(impl_->io, impl_->options.host), impl_->options.rtcPort},
                              impl_->core->hub->Cluster() != nullptr);
}

uint16_t RealtimeServer::ListenHttp() {
    const auto& o = impl_->options;
    HttpLimits limits;
    limits.maxBodyBytes = HttpApi::MaxBodyBytes;
    limits.headerTimeout = AtLeast(o.httpHeaderTimeoutMs, 10);
    limits.idleTimeout = AtLeast(o.httpIdleTimeoutMs, 10);
    limits.bodyTimeout = AtLeast(o.httpBodyTimeoutMs, 10);
    limits.minBodyBytesPerSecond = o.httpMinBodyBytesPerSecond;
    limits.maxConnections = o.rtcHttpMaxConnections;
    limits.maxConnectionsPerAddress = o.rtcHttpMaxConnectionsPerAddress;
    limits.handlerThreads = 2;
    limits.serverName = "brenvo-rtc";
    if (impl_->core->hub->Cluster()) {
        limits.sharePort = true;
        limits.handlerThreads = 8;  // a call forwarded to another node waits for its answer
    }
    // The handlers below hold the core strongly, so a request still being answered when the server
    // object goes away keeps the hub and the API it uses.
    auto core = impl_->core;
    impl_->http = std::make_unique<HttpServer>(
        impl_->io,
        [core](const HttpRequest& request) {
            HttpResponse out = core->api.Handle(request);
            out.route = HttpRouteOf(request.target);
            return out;
        },
        limits,
        [](int status, std::string_view) {
            // Whatever was wrong with the request itself is a plain failure to clients of this side.
            HttpResponse out;
            // Client errors are folded into one status: 413 becomes 400, while 503 stays 503.
            out.status = status >= 500 ? status : 400;
            out.body = R"({"Code":0,"Body":null,"CodeMessage":"Failed"})";
            return out;
        });
    impl_->http->DeclareRoutes({std::begin(kHttpRoutes), std::end(kHttpRoutes)});
    if (o.ops) o.ops->Attach("realtime", *impl_->http);
    impl_->http->SetQuickHandler([core](const HttpRequest& request, HttpLater& later) {
        // An answer that comes later (from another node) is counted under its route too.
        HttpLater routed([&later, &request]() -> HttpLater::Reply {
            return [reply = later.Defer(), route = HttpRouteOf(request.target)](HttpResponse answer) {
                answer.route = route;
                reply(std::move(answer));
            };
        });
        auto out = core->api.HandleQuick(request, routed);
        // An empty result is passed on as it is: either the answer was deferred, or Handle has to
        // give it.
        if (out) out->route = HttpRouteOf(request.target);
        return out;
    });
    return impl_->http->Listen(ListenAddress(impl_->io, o.host).to_string(), o.rtcApiPort);
}

uint16_t RealtimeServer::ListenUdp() {
    // The floor of 0 only turns a negative setting into zero.
    impl_->udp = std::make_shared<UdpRelay>(impl_->io, impl_->core->hub,
                                            AtLeast(impl_->options.udpAddressSilenceMs, 0));
    return impl_->udp->Listen({ListenAddress(impl_->io, impl_->options.host), impl_->options.udpPort});
}

void RealtimeServer::Stop() {
    // The destructor calls Stop too, so an explicit Stop before it must not run the steps twice.
    std::call_once(impl_->stopped, [this] {
        if (impl_->tcp) impl_->tcp->Stop();
        if (impl_->http) impl_->http->Stop();
        if (impl_->udp) impl_->udp->Stop();
        // New work is cut off first, then the modules cancel their waits while the connections
        // still exist.
        for (const auto& module : impl_->modules) module->Stop();
        impl_->core->hub->CloseAll();
    });
}

void RealtimeServer::SetCluster(std::shared_ptr<ClusterLink> cluster) {
    impl_->core->hub->SetCluster(cluster);
    // The callbacks hold the core weakly: the hub is given the link, so a strong reference back
    // could keep both alive for good. Once the core is gone, packets are dropped and calls
    // answered with 503.
    const std::weak_ptr<RealtimeCore> weak = impl_->core;
    cluster->SetDeliver([weak](const std::string& id, std::shared_ptr<const std::string> wire) {
        if (const auto core = weak.lock()) core->hub->DeliverLocal(id, std::move(wire));
    });
    // The first callback may wait for its answer; the second must not, and returns nothing to
    // leave a call to the first.
    cluster->SetCallHandler(
        [weak, ops = std::weak_ptr(impl_->options.ops)](const ForwardedCall& call) {
            const auto core = weak.lock();
            if (!core) return HttpResponse{503, {}, {}, {}, {}};
            // Only another node sends this one, like the close below.
            if (call.target == kMetricsTarget) {
                // Without operations endpoints the pointer is empty from the start, and the asking
                // node gets 503 and leaves this one out.
                const auto endpoints = ops.lock();
                return endpoints ? HttpResponse{200, endpoints->MetricsText(), {}, {}, {}}
                                 : HttpResponse{503, {}, {}, {}, {}};
            }
            if (call.target.rfind(ModuleCallTarget, 0) == 0) return AnswerModuleCall(*core, call);
            return core->api.HandleForwarded(call);
        },
        [weak](const ForwardedCall& call) -> std::optional<HttpResponse> {
            const auto core = weak.lock();
            if (!core) return HttpResponse{503, {}, {}, {}, {}};
            // Only another node sends this one (the public HTTP side never sees the path).
            if (call.target.rfind(kCloseAccountTarget, 0) == 0) {
                const std::string account = call.target.substr(std::string_view(kCloseAccountTarget).size());
                // At most 18 digits are accepted, and nothing but digits, so the number always
                // fits in 64 bits and stoll cannot throw. 999999999999999999 passes; a sign or a
                // 19th digit does not.
                if (!account.empty() && account.size() < 19 &&
                    account.find_first_not_of("0123456789") == std::string::npos)
                    core->hub->CloseAccount(std::stoll(account));
                // The same answer whether or not a connection was closed, since the asking node
                // ignores it.
                return HttpResponse{204, {}, {}, {}, {}};
            }
            return core->api.HandleForwardedQuick(call);
        });
    for (const auto& module : impl_->modules) module->AttachCluster(*cluster);
}

void RealtimeServer::SetSessionDirectory(const SessionDirectory* directory) {
    impl_->core->hub->SetSessionDirectory(directory);
}

bool RealtimeServer::IsOnline(int64_t accountId) const { return impl_->core->hub->IsOnline(accountId); }
std::string RealtimeServer::NetId(int64_t accountId) const { return impl_->core->hub->NetId(accountId); }
bool RealtimeServer::PushToAccount(int64_t accountId, int32_t issue, const std::string& contentJson) {
    const std::string netId = impl_->core->hub->NetId(accountId);
    // No id means that the account has no connection to push to.
    if (netId.empty()) return false;
    // Parsing without exceptions lets broken JSON text end as false, like an account that is not
    // connected.
    nlohmann::json content = nlohmann::json::parse(contentJson, nullptr, false);
    if (content.is_discarded()) return false;
    return impl_->core->hub->Push(netId, Packet(Packet::ServerId, issue, std::move(content)));
}
void RealtimeServer::CloseAccount(int64_t accountId) {
    // The local hub is tried first, so the cluster is asked only when the connection is not here.
    if (impl_->core->hub->CloseAccount(accountId)) return;
    ClusterLink* cluster = impl_->core->hub->Cluster();
    if (!cluster) return;
    const std::string id = cluster->ConnectionOfAccount(accountId);
    // An id that belongs to this node is not forwarded: the local close has just found nothing for
    // it, and the node would be calling itself.
    if (id.empty() || cluster->IsMine(id)) return;
    // Nobody waits for the outcome. Account 42 is sent as "/node/close-account/42", which the
    // other node's quick callback takes apart again.
    cluster->ForwardAsync(ClusterLink::NodeOf(id),
                          ForwardedCall{"POST", kCloseAccountTarget + std::to_string(accountId), "", "", {}},
                          [](std::optional<HttpResponse>) {});
}
std::map<char, std::string> RealtimeServer::OtherNodesMetrics() {
    std::map<char, std::string> texts;
    ClusterLink* cluster = impl_->core->hub->Cluster();
    if (!cluster) return texts;
    for (const char node : cluster->LiveNodes()) {
        if (node == cluster->Node()) continue;
        // Nodes are asked one after another and each answer is waited for, so this belongs on a
        // thread that may block. A node that fails or answers anything but 200 has no entry in the
        // map.
        const auto answer = cluster->Forward(node, ForwardedCall{"GET", kMetricsTarget, "", "", {}});
        if (answer && answer->status == 200) texts.emplace(node, answer->body);
    }
    return texts;
}
MicroServiceRegistry& RealtimeServer::MicroServices() { return impl_->core->registry; }
// The hub itself is the services object that micro-service handlers receive, so both accessors
// reach the same state.
RealtimeServices& RealtimeServer::Services() { return *impl_->core->hub; }
size_t RealtimeServer::ConnectionCount() const { return impl_->core->hub->Count(); }
ClientHub& RealtimeServer::Hub() { return *impl_->core->hub; }
size_t RealtimeServer::MemoryBytes() const { return impl_->core->hub->MemoryBytes(); }

}  // namespace BrenvoServer
