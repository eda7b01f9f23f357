#include "server/host/ServerHost.h"

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <boost/asio.hpp>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "server/cluster/AccountDirectory.h"
#include "server/cluster/RedisCluster.h"
#include "server/game/GameHall.h"
#include "server/game/GameServices.h"
#include "server/host/NodeOps.h"
#include "server/net/IoSpread.h"
#include "server/realtime/RealtimeServer.h"
#include "server/web/ServerConfig.h"
#include "server/web/WebService.h"

namespace BrenvoServer {

class ServerHost::Impl {
public:
    // One thread runs each context (hence the hint); `io` is the first, the services' own.
    boost::asio::io_context io{1};
    std::vector<std::unique_ptr<boost::asio::io_context>> more;  // the connections' other contexts
    std::shared_ptr<Cluster::RedisCluster> cluster;              // a realtime node of a cluster
    std::unique_ptr<Cluster::AccountDirectory> accounts;  // a web service apart from the cluster's nodes
    std::unique_ptr<RealtimeServer> realtime;
    std::shared_ptr<Game::GameHall> game;  // the realtime server's game, kept for the figures
    std::unique_ptr<WebService> web;
    std::vector<std::thread> threads;
    std::vector<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work;

    void ForEachContext(const std::function<void(boost::asio::io_context&)>& f) {
        f(io);
        for (auto& context : more) f(*context);
    }
};

namespace {

size_t DescriptorLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 1 << 20;
    return static_cast<size_t>(limit.rlim_cur);
}

// The connection caps of server.json. A total left at 0 takes its share of the descriptors the process
// may open, less the reserve: the stream 60 %, the web service 25 %, the realtime HTTP side 15 %. A cap
// set by hand is kept below the same budget, so the listeners never take the database's descriptors.
void ApplyNetworkSettings(const ServerConfig& config, ServerOptions& options) {
    const size_t limit = DescriptorLimit();
    const size_t reserve = static_cast<size_t>(config.descriptorReserve);
    const size_t budget = limit > reserve + 64 ? limit - reserve : 64;
    auto fit = [&](int64_t set, size_t percent, const char* name) {
        if (set == 0) return std::max<size_t>(budget * percent / 100, 8);
        if (static_cast<size_t>(set) <= budget) return static_cast<size_t>(set);
        std::cerr << "brenvo-server: " << name << " " << set << " is above the " << budget
                  << " descriptors this process can spare (limit " << limit << "); using " << budget
                  << std::endl;
        return budget;
    };
    options.database = config.database;
    options.rtcMaxConnections = fit(config.maxRtcConnections, 60, "maxRtcConnections");
    options.webMaxConnections = fit(config.maxWebConnections, 25, "maxWebConnections");
    options.rtcHttpMaxConnections = fit(config.maxRtcHttpConnections, 15, "maxRtcHttpConnections");
    options.rtcMaxConnectionsPerAddress = static_cast<size_t>(config.maxRtcConnectionsPerAddress);
    options.webMaxConnectionsPerAddress = static_cast<size_t>(config.maxWebConnectionsPerAddress);
    options.rtcHttpMaxConnectionsPerAddress = static_cast<size_t>(config.maxRtcHttpConnectionsPerAddress);
    options.httpHeaderTimeoutMs = config.httpHeaderTimeoutMs;
    options.httpIdleTimeoutMs = config.httpIdleTimeoutMs;
    options.httpBodyTimeoutMs = config.httpBodyTimeoutMs;
    options.httpMinBodyBytesPerSecond = static_cast<size_t>(config.httpMinBodyBytesPerSecond);
    options.rtcMemoryBytesPerConnection = static_cast<size_t>(config.rtcMemoryBytesPerConnection);
    options.rtcMemoryBytesTotal = static_cast<size_t>(config.rtcMemoryBytesTotal);
    options.rtcChannelsPerConnection = static_cast<size_t>(config.rtcChannelsPerConnection);
    options.rtcChannelAnswerBytes = static_cast<size_t>(config.rtcChannelAnswerBytes);
}

}  // namespace

ServerHost::ServerHost(ServerOptions options)
    : options_(std::move(options)), impl_(std::make_unique<Impl>()) {}

ServerHost::~ServerHost() { Stop(); }

void ServerHost::Start(const std::function<void(const std::string&)>& announce) {
    auto say = [&](const std::string& line) {
        if (announce) announce(line);
    };
    std::error_code ec;
    std::filesystem::create_directories(options_.dataDir, ec);
    if (ec) throw std::runtime_error("cannot create data folder " + options_.dataDir + ": " + ec.message());
    const ServerConfig config = ServerConfig::LoadOrCreate(options_.dataDir);
    ApplyNetworkSettings(config, options_);
    // Every HTTP listener serves /health and /metrics; the services attach to it as they listen.
    options_.ops = std::make_shared<OpsEndpoints>(
        OpsAddressGate(config.metricsAllowedAddresses, options_.opsLocalRanges));

    // Connections are spread over one io_context per I/O thread.
    const int count = options_.threads > 0 ? options_.threads : 1;
    std::vector<boost::asio::io_context*> contexts{&impl_->io};
    for (int i = 1; i < count; ++i) {
        impl_->more.push_back(std::make_unique<boost::asio::io_context>(1));
        contexts.push_back(impl_->more.back().get());
    }
    IoSpread::Attach(impl_->io, std::move(contexts));

    // Both services exist before either listens, so each can be handed the other.
    if (options_.runRealtime) impl_->realtime = std::make_unique<RealtimeServer>(impl_->io, options_);
    if (impl_->realtime && options_.gameServices) {
        impl_->game =
            RegisterGameServices(impl_->realtime->MicroServices(), impl_->realtime->Services(), options_);
        impl_->realtime->AddModule(impl_->game);
    }
    if (impl_->realtime && !options_.redis.empty()) {
        Cluster::NodeSettings node;
        node.redis = Cluster::RedisAddress::Parse(options_.redis);
        node.node = options_.node;
        // The node's heartbeat lapses within three quarters of the stream's keep-alive time and the others
        // look at least every quarter of a second: its clients are gone within one keep-alive.
        node.keepAlive = std::chrono::milliseconds(std::max(options_.rtcPingTimeoutMs * 3 / 4, 40));
        try {
            impl_->cluster = std::make_shared<Cluster::RedisCluster>(node);
        } catch (const std::exception& e) {
            throw std::runtime_error(std::string("cannot join the cluster: ") + e.what());
        }
        impl_->realtime->SetCluster(impl_->cluster);
        say(std::string("rtc-node ") + options_.node + " redis " + options_.redis);
    }
    // A web service with no realtime server of its own finds players on the cluster's nodes.
    if (options_.runWeb && !impl_->realtime && !options_.redis.empty())
        impl_->accounts =
            std::make_unique<Cluster::AccountDirectory>(Cluster::RedisAddress::Parse(options_.redis));
    const OnlineDirectory* online =
        impl_->realtime ? static_cast<const OnlineDirectory*>(impl_->realtime.get()) : impl_->accounts.get();
    if (options_.runWeb) impl_->web = std::make_unique<WebService>(impl_->io, options_, online);
    if (impl_->realtime) {
        if (impl_->web)
            impl_->realtime->SetSessionDirectory(impl_->web.get());
        else
            std::cerr << "rtc: no web service in this process: \"myId\" account links are not checked "
                         "against logins"
                      << std::endl;
    }
    AddNodeFigures(*options_.ops, impl_->realtime.get(), impl_->game.get(), options_.dataDir,
                   options_.database);
    if (impl_->cluster)
        options_.ops->AddCheck("redis", [cluster = std::weak_ptr(impl_->cluster)] {
            const auto c = cluster.lock();
            return c && c->RedisReachable();
        });
    if (impl_->web && impl_->realtime)
        impl_->web->SetAccountPush(impl_->realtime.get());
    else if (impl_->web && impl_->accounts)
        impl_->web->SetAccountPush(impl_->accounts.get());
    else if (impl_->web || impl_->realtime)
        std::cerr << (impl_->web ? "web" : "rtc")
                  << ": the other service runs in another process: chat messages are not pushed (packet 2000)"
                  << std::endl;

    if (impl_->realtime) {
        rtcPort_ = impl_->realtime->ListenTcp();
        say("rtc-tcp " + options_.host + ":" + std::to_string(rtcPort_));
        rtcApiPort_ = impl_->realtime->ListenHttp();
        say("rtc-http http://" + options_.host + ":" + std::to_string(rtcApiPort_));
        udpPort_ = impl_->realtime->ListenUdp();
        say("rtc-udp " + options_.host + ":" + std::to_string(udpPort_));
    }
    if (impl_->web) {
        webPort_ = impl_->web->Listen();
        say("web http://" + options_.host + ":" + std::to_string(webPort_));
    }
    impl_->ForEachContext([this](boost::asio::io_context& context) {
        impl_->work.push_back(boost::asio::make_work_guard(context));
        impl_->threads.emplace_back([&context] { context.run(); });
    });
}

void ServerHost::Stop() {
    if (!impl_) return;
    if (impl_->web) impl_->web->Stop();
    // The node leaves the cluster first: the others end its matches at once, their players winning.
    if (impl_->cluster) impl_->cluster->Stop();
    if (impl_->realtime) impl_->realtime->Stop();
    // Let the services finish closing their sockets (clients see the end of their streams), then stop
    // whatever is still running after a short grace period (a call handed to another node waits for its
    // answer or its time-out).
    impl_->work.clear();
    std::atomic<bool> joined{false};
    std::thread watchdog([this, &joined] {
        for (int i = 0; i < 100 && !joined; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!joined) impl_->ForEachContext([](boost::asio::io_context& context) { context.stop(); });
    });
    for (auto& t : impl_->threads) t.join();
    joined = true;
    watchdog.join();
    impl_->threads.clear();
    // What the grace cut short but is ready to run (on a busy machine, closes still queued) runs here,
    // now that no thread runs the contexts: no connection outlives Stop.
    impl_->ForEachContext([](boost::asio::io_context& context) {
        context.restart();
        context.poll();
    });
    if (options_.ops) options_.ops->Clear();  // a scrape still running ends before the services go
    impl_->web.reset();
    impl_->game.reset();
    impl_->realtime.reset();
    impl_->cluster.reset();
}

RealtimeServer* ServerHost::Realtime() { return impl_->realtime.get(); }
Game::GameHall* ServerHost::Hall() { return impl_->game.get(); }

std::string ServerHost::WebUrl() const { return "http://" + options_.host + ":" + std::to_string(webPort_); }
std::string ServerHost::RtcApiUrl() const {
    return "http://" + options_.host + ":" + std::to_string(rtcApiPort_);
}

}  // namespace BrenvoServer
