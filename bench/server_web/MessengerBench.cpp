// The messenger against the same floor: sending a message and reading a page of a room with 1000
// messages, on one keep-alive connection; and the push: the delay from the start of a send to packet
// 2000 at the recipient's realtime connection, with both services in one process.

// clang-format off
#include <utility>  // before Asio (Boost 1.74)
// clang-format on

#include <boost/asio.hpp>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "WebBench.h"
#include "server/host/ServerHost.h"

namespace {

using namespace WebBench;

// Both services over a fresh data folder: players A and B with a room, B linked on the packet stream.
class Messenger {
public:
    // Each step needs the one before it: settings, running host, two players, their room, then
    // 1000 messages from A. All of it goes over one connection.
    Messenger() {
        dataDir_ =
            (std::filesystem::temp_directory_path() / ("brenvo-chat-bench-" + std::to_string(::getpid())))
                .string();
        // A folder left by an earlier process with the same id would already hold these user
        // names.
        std::filesystem::remove_all(dataDir_);
        std::filesystem::create_directories(dataDir_);
        // Few hash iterations keep the setup short, and the high send limit lets the 1000 messages
        // and all the measured sends through.
        std::ofstream(dataDir_ + "/server.json")
            << R"({"passwordHashIterations": 1000, "messageSendLimit": 1000000})";
        BrenvoServer::ServerOptions options;
        options.dataDir = dataDir_;
        options.webPort = options.rtcPort = options.rtcApiPort = options.udpPort = 0;
        host_ = std::make_unique<BrenvoServer::ServerHost>(options);
        host_->Start();

        Client web(host_->WebPort());
        // Signs a player up, logs in and returns the id and token. An answer without them throws
        // when converted, so nothing is measured on a half-built setup.
        auto player = [&](const std::string& name) {
            const nlohmann::json signUp{{"UserName", name}, {"Password", std::string(32, 'a')}};
            const int64_t id = nlohmann::json::parse(
                web.Send(http::verb::post, "/api/Users/SignUp", signUp.dump()).second)["id"];
            const nlohmann::json login{{"UserName", name},
                                       {"Password", std::string(32, 'a')},
                                       {"DeviceName", "bench"},
                                       {"DeviceType", 0}};
            const std::string token = nlohmann::json::parse(
                web.Send(http::verb::post, "/api/Users/Login", login.dump()).second)["token"];
            return std::pair{id, token};
        };
        std::tie(aId_, aToken_) = player("bench_a");
        std::tie(bId_, bToken_) = player("bench_b");
        web.Send(http::verb::post, "/api/Messenger/chatRooms/pv/create",
                 nlohmann::json{{"targetUserId", bId_}}.dump(), aToken_);
        // The answer to the create call isn't used; the room's id is asked for here, by the same
        // target user.
        room_ = nlohmann::json::parse(web.Send(http::verb::post,
                                               "/api/Messenger/chatRooms/chatRoom/checkHaveChat",
                                               nlohmann::json{{"targetUserId", bId_}}.dump(), aToken_)
                                          .second)["id"];
        for (int i = 0; i < 1000; ++i)
            web.Send(http::verb::post, "/api/Messenger/messages/send", SendBody(i), aToken_);
    }
    // The host stops first, so it no longer writes into the folder being removed.
    ~Messenger() {
        host_->Stop();
        std::filesystem::remove_all(dataDir_);
    }

    // The number makes each text different, and the mix of Persian and Latin letters puts
    // multi-byte UTF-8 into every message.
    std::string SendBody(int n) const {
        return nlohmann::json{
            {"chatRoomId", room_}, {"type", 1}, {"content", "پیام شماره " + std::to_string(n) + " hello"}}
            .dump();
    }
    uint16_t WebPort() const { return host_->WebPort(); }
    uint16_t RtcPort() const { return host_->RtcPort(); }
    uint16_t RtcApiPort() const { return host_->RtcApiPort(); }
    int64_t Room() const { return room_; }
    int64_t B() const { return bId_; }
    const std::string& AToken() const { return aToken_; }
    const std::string& BToken() const { return bToken_; }

private:
    std::string dataDir_;
    std::unique_ptr<BrenvoServer::ServerHost> host_;
    int64_t aId_ = 0, bId_ = 0, room_ = 0;
    std::string aToken_, bToken_;
};

// Built on the first call and shared by all three benchmarks. They call it before Measure starts,
// so the setup isn't timed; messages they send stay in the room for those that follow.
Messenger& Service() {
    static Messenger service;
    return service;
}

// B's packet stream: reads packets ended by "<eof>", answering the keep-alive probes on the way.
class Stream {
public:
    explicit Stream(uint16_t port) : socket_(io_) {
        socket_.connect({asio::ip::make_address("127.0.0.1"), port});
        // Lets small writes such as the "pong" answer leave at once instead of being held back to
        // be joined with later data.
        socket_.set_option(asio::ip::tcp::no_delay(true));
    }
    // Blocks until a whole packet is there and keeps the rest for the next call. With
    // ping{"Issue":1}<eof>{"Is in the buffer it answers the probe, returns {"Issue":1} and keeps
    // {"Is.
    nlohmann::json Next() {
        for (;;) {
            // Probes have no end mark and are recognised only at the start of the buffer, between
            // packets. Several may have piled up, hence the loop.
            while (buffer_.rfind("ping", 0) == 0) {
                buffer_.erase(0, 4);
                asio::write(socket_, asio::buffer(std::string("pong")));
            }
            const size_t end = buffer_.find("<eof>");
            if (end != std::string::npos) {
                const std::string text = buffer_.substr(0, end);
                buffer_.erase(0, end + 5);
                return nlohmann::json::parse(text);
            }
            char chunk[4096];
            // Throws when the server closes the connection, so a lost stream ends the wait instead
            // of looping for ever.
            const size_t n = socket_.read_some(asio::buffer(chunk));
            buffer_.append(chunk, n);
        }
    }

private:
    asio::io_context io_;
    asio::ip::tcp::socket socket_;
    std::string buffer_;
};

void BM_SendMessage(benchmark::State& state) {
    Client client(Service().WebPort());
    int n = 0;
    Measure(state, "SendMessage", [&] {
        return client
            .Send(http::verb::post, "/api/Messenger/messages/send", Service().SendBody(n++),
                  Service().AToken())
            .first;
    });
}
// Measured in real time, since the server works on other threads and this thread's CPU time would
// leave that work out.
BENCHMARK(BM_SendMessage)->MinTime(2.0)->UseRealTime();

void BM_RoomPage(benchmark::State& state) {
    Client client(Service().WebPort());
    int page = 0;
    const std::string base =
        "/api/Messenger/messages/get/chatRoom/" + std::to_string(Service().Room()) + "?order=0&page=";
    Measure(state, "RoomPage", [&] {
        // Cycles through pages 1 to 10: counter 0 gives page 1, 9 gives 10, and 10 gives 1 again.
        // B reads what A has sent.
        return client.Send(http::verb::get, base + std::to_string(1 + page++ % 10), "", Service().BToken())
            .first;
    });
}
BENCHMARK(BM_RoomPage)->MinTime(2.0)->UseRealTime();

// From writing A's send to reading packet 2000 at B; A's answer, which the service writes after the
// push, is read last.
void BM_PushDelay(benchmark::State& state) {
    Stream b(Service().RtcPort());
    // The first packet carries the connection's id, needed below to tie the connection to B.
    const std::string connection = b.Next()["Content"];
    Client rtc(Service().RtcApiPort());
    // Stores B's user id on the stream connection. This has to come before the first send, because
    // the loop below waits for B's packet without a time limit.
    rtc.Send(http::verb::post, "/client/addDataOnMemory",
             nlohmann::json{{"Id", connection}, {"Key", "myId"}, {"Value", Service().B()}}.dump());
    Client a(Service().WebPort());
    int n = 0;
    Measure(state, "PushDelay", [&] {
        // Only writes the request, so the stream can be read while A's answer is still on its way.
        a.Write(http::verb::post, "/api/Messenger/messages/send", Service().SendBody(n++),
                Service().AToken());
        // Packets with another Issue, or with none, are skipped.
        while (b.Next().value("Issue", 0) != 2000) {
        }
        // The answer must be read in the same round, or the next round would take it for its own.
        return a.Read().first;
    });
}
BENCHMARK(BM_PushDelay)->MinTime(2.0)->UseRealTime();

}  // namespace
