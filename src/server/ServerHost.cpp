/*
 * Runs the realtime server and the web service of one process on a shared io_context and a small
 * pool of threads. Start builds the services, hands each a pointer to the other, opens their ports
 * on the calling thread and only then starts the workers. Stop asks both to close, lets the
 * workers run dry or cuts them off, and destroys the services once no thread can be inside them.
 */
#include <utility>

#include "server/ServerHost.h"

#include <boost/asio.hpp>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "server/realtime/RealtimeServer.h"
#include "server/web/WebService.h"

namespace BrenvoServer {

class ServerHost::Impl {
public:
    // Declared first and so destroyed last: both services are built on this context.
    boost::asio::io_context io;
    std::unique_ptr<RealtimeServer> realtime;
    std::unique_ptr<WebService> web;
    std::vector<std::thread> threads;
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work;
};

ServerHost::ServerHost(ServerOptions options) : options_(std::move(options)), impl_(std::make_unique<Impl>()) {}

ServerHost::~ServerHost() { Stop(); }

void ServerHost::Start(const std::function<void(const std::string&)>& announce) {
    auto say = [&](const std::string& line) {
        if (announce) announce(line);
    };
    std::error_code ec;
    std::filesystem::create_directories(options_.dataDir, ec);
    if (ec) throw std::runtime_error("cannot create data folder " + options_.dataDir + ": " + ec.message());

    // Both services exist before either listens, so each can be handed the other.
    if (options_.runRealtime) impl_->realtime = std::make_unique<RealtimeServer>(impl_->io, options_);
    // With the realtime server switched off, the pointer passed here is null.
    if (options_.runWeb) impl_->web = std::make_unique<WebService>(impl_->io, options_, impl_->realtime.get());
    if (impl_->realtime) {
        if (impl_->web)
            impl_->realtime->SetSessionDirectory(impl_->web.get());
        else
            std::cerr << "rtc: no web service in this process: \"myId\" account links are not checked against logins"
                      << std::endl;
    }
    if (impl_->web && impl_->realtime)
        impl_->web->SetAccountPush(impl_->realtime.get());
    else if (impl_->web || impl_->realtime)
        std::cerr << (impl_->web ? "web" : "rtc")
                  << ": the other service runs in another process: chat messages are not pushed (packet 2000)"
                  << std::endl;

    if (impl_->realtime) {
        // The port kept and announced is the one the call returns, not the one in the options;
        // RtcApiUrl and WebUrl are built from such returned ports.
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
    // Without this guard run() would return, and its thread end, as soon as no handler was
    // pending.
    impl_->work.emplace(boost::asio::make_work_guard(impl_->io));
    const int count = options_.threads > 0 ? options_.threads : 1;
    for (int i = 0; i < count; ++i) impl_->threads.emplace_back([this] { impl_->io.run(); });
}

void ServerHost::Stop() {
    if (!impl_) return;
    if (impl_->web) impl_->web->Stop();
    if (impl_->realtime) impl_->realtime->Stop();
    // Let the services finish closing their sockets (clients see the end of their streams), then stop
    // whatever is still running after a short grace period.
    impl_->work.reset();
    // The grace period is 100 naps of 10 ms, about one second. Workers that finish sooner end it
    // at the next nap; otherwise io.stop() makes run() return with handlers still pending, so the
    // joins below can complete.
    std::atomic<bool> joined{false};
    std::thread watchdog([this, &joined] {
        for (int i = 0; i < 100 && !joined; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!joined) impl_->io.stop();
    });
    for (auto& t : impl_->threads) t.join();
    joined = true;
    watchdog.join();
    impl_->threads.clear();
    impl_->web.reset();
    impl_->realtime.reset();
}

RealtimeServer* ServerHost::Realtime() { return impl_->realtime.get(); }

std::string ServerHost::WebUrl() const { return "http://" + options_.host + ":" + std::to_string(webPort_); }
std::string ServerHost::RtcApiUrl() const {
    return "http://" + options_.host + ":" + std::to_string(rtcApiPort_);
}

}  // namespace BrenvoServer
