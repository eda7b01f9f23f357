// The cost of a micro-service call with its packet push, against a bare TCP echo on loopback measured in
// the same run: one call's round trip (HTTP call -> packet pushed on the caller's stream -> received), and
// the calls per second the server sustains with 100 and 1000 clients connected. Counters "vs_echo" are the
// ratios to the echo figures.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>
#include <utility>
#include <vector>

#include "server/host/ServerHost.h"
#include "server/realtime/MicroService.h"
#include "server/realtime/RealtimeServer.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using asio::ip::tcp;
using BrenvoServer::MicroServiceCall;
using BrenvoServer::MicroServiceCallResult;
using BrenvoServer::Packet;

constexpr int Workers = 8;  // concurrent callers in the sustained runs
// One iteration of a sustained run is 8 * 250 = 2000 calls, spread over the workers.
constexpr int CallsPerWorker = 250;
// The length must equal the reply array in EchoOnce, which waits for exactly 64 bytes: a shorter
// message would leave it blocked, a longer one would leave bytes for the next round.
const std::string EchoMessage(64, 'e');

// The results that later benchmarks divide by.
double echoRoundTripNs = 0;
// Both stay 0 when a filter leaves the echo benchmarks out; the later benchmarks then omit vs_echo
// instead of dividing by zero.
double echoPerSecond = 0;

// Raises the soft limit to the hard one. The server runs in this process, so each connected client
// takes a descriptor at both ends: 1000 streams need more than 2000. A failure here is not
// reported; it shows later as a failed connect.
void RaiseDescriptorLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// A bare echo server: the floor of any round trip over loopback.
class EchoServer {
public:
    // Port 0 lets the system pick a free port, which Port() reads back. The first accept is queued
    // before the threads start, because run() returns at once when it has no work.
    EchoServer() : acceptor_(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
        Accept();
        for (int i = 0; i < 2; ++i) threads_.emplace_back([this] { io_.run(); });
    }
    // An accept is normally still pending, so run() would not return by itself: stop() must come
    // before the joins.
    ~EchoServer() {
        io_.stop();
        for (auto& t : threads_) t.join();
    }
    uint16_t Port() const { return acceptor_.local_endpoint().port(); }

private:
    // Nothing stores a session: the shared pointer captured by the pending handler keeps it alive.
    // When a read or write fails, no new operation is queued, the last pointer goes and the socket
    // closes.
    struct Session : std::enable_shared_from_this<Session> {
        explicit Session(tcp::socket s) : socket(std::move(s)) { socket.set_option(tcp::no_delay(true)); }
        void Read() {
            socket.async_read_some(
                asio::buffer(data), [self = shared_from_this()](boost::system::error_code ec, size_t n) {
                    if (ec) return;
                    // The next read starts only after all n bytes are written, since both use the
                    // same data buffer.
                    asio::async_write(self->socket, asio::buffer(self->data, n),
                                      [self](boost::system::error_code writeError, size_t) {
                                          if (!writeError) self->Read();
                                      });
                });
        }
        tcp::socket socket;
        char data[4096];
    };
    void Accept() {
        // Two threads run io_, so each accepted socket gets its own strand, which keeps its
        // handlers from running at the same time.
        acceptor_.async_accept(asio::make_strand(io_),
                               [this](boost::system::error_code ec, tcp::socket socket) {
                                   if (ec) return;
                                   std::make_shared<Session>(std::move(socket))->Read();
                                   Accept();
                               });
    }
    // Declared before the acceptor, which is built on it and must be destroyed first.
    asio::io_context io_;
    tcp::acceptor acceptor_;
    std::vector<std::thread> threads_;
};

tcp::socket Connect(asio::io_context& io, uint16_t port) {
    tcp::socket socket(io);
    socket.connect({asio::ip::make_address("127.0.0.1"), port});
    // Without this, small writes could be held back to be merged, and the delay would be measured
    // as round-trip time.
    socket.set_option(tcp::no_delay(true));
    return socket;
}

void EchoOnce(tcp::socket& socket) {
    char reply[64];
    asio::write(socket, asio::buffer(EchoMessage));
    asio::read(socket, asio::buffer(reply));
}

// The realtime server with one function that pushes a small packet to its caller.
struct Server {
    Server() {
        // The process id keeps the directories of simultaneous runs apart.
        dataDir =
            (std::filesystem::temp_directory_path() / ("brenvo-rtc-bench-" + std::to_string(::getpid())))
                .string();
        BrenvoServer::ServerOptions options;
        options.dataDir = dataDir;
        options.runWeb = false;
        // Port 0 again: the benchmarks ask the host for the real ports after Start().
        options.rtcPort = options.rtcApiPort = options.udpPort = 0;
        options.rtcPingIntervalMs = 600000;  // no probes during a run
        options.rtcPingTimeoutMs = 600000;
        host = std::make_unique<BrenvoServer::ServerHost>(options);
        host->Start();
        host->Realtime()->MicroServices().Register(
            "bench", "echo", "push", "netId", [](const MicroServiceCall& call) -> MicroServiceCallResult {
                call.services.Push(call.caller, Packet(Packet::ServerId, 1003, call.params, "bench"));
                return {true, nullptr};
            });
    }
    ~Server() {
        host->Stop();
        // The error code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(dataDir, ec);
    }
    std::string dataDir;
    std::unique_ptr<BrenvoServer::ServerHost> host;
};

// A stream client: reads its id packet, then waits for pushed packets.
struct StreamClient {
    // Blocks until the first packet arrives; its Content is the id that Caller::Call later sends
    // as netId.
    StreamClient(asio::io_context& io, uint16_t port) : socket(Connect(io, port)) {
        const std::string packet = ReadPacket();
        id = nlohmann::json::parse(packet)["Content"].get<std::string>();
    }
    std::string ReadPacket() {
        // The read may run past the terminator, and end counts up to and including it. With
        // "abc<eof>de", end is 8, the text is "abc" and "de" stays in pending for the next call.
        const size_t end = asio::read_until(socket, asio::dynamic_buffer(pending), "<eof>");
        std::string text = pending.substr(0, end - 5);
        pending.erase(0, end);
        return text;
    }
    tcp::socket socket;
    std::string pending;
    std::string id;
};

// One keep-alive HTTP connection to the realtime server's HTTP side.
struct Caller {
    Caller(asio::io_context& io, uint16_t port) : socket(Connect(io, port)) {}
    // Returns only when the whole response is read, so a connection has one call in flight. netId
    // is put into the JSON as it is and must need no escaping.
    void Call(const std::string& netId) {
        http::request<http::string_body> request{http::verb::post, "/microServices/callFunction", 11};
        request.set(http::field::host, "127.0.0.1");
        request.set(http::field::content_type, "application/json; charset=utf-8");
        request.set(http::field::accept, "application/json");
        request.keep_alive(true);
        request.body() =
            R"({"MicroServiceName":"bench","ModuleName":"echo","FunctionName":"push","Params":[{"ParameterName":"netId","Value":")" +
            netId + R"("},{"ParameterName":"type","Value":1}]})";
        // Sets the content length from the body, so it has to follow the body's assignment.
        request.prepare_payload();
        http::write(socket, request);
        http::response<http::string_body> response;
        http::read(socket, buffer, response);
        if (response.result() != http::status::ok)
            throw std::runtime_error("call failed: " + response.body());
    }
    tcp::socket socket;
    beast::flat_buffer buffer;
};

double NsPerIteration(const benchmark::State& state, std::chrono::steady_clock::time_point start) {
    const double ns =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    return state.iterations() ? ns / static_cast<double>(state.iterations()) : 0;
}

void BM_TcpEchoRoundTrip(benchmark::State& state) {
    EchoServer echo;
    asio::io_context io;
    auto socket = Connect(io, echo.Port());
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) EchoOnce(socket);
    echoRoundTripNs = NsPerIteration(state, start);
    state.SetItemsProcessed(state.iterations());
}
// Real time is used because much of the work happens on other threads, which the caller's CPU time
// would miss.
BENCHMARK(BM_TcpEchoRoundTrip)->MinTime(0.3)->UseRealTime();

void BM_CallRoundTripWithPush(benchmark::State& state) {
    Server server;
    asio::io_context io;
    StreamClient client(io, server.host->RtcPort());
    Caller caller(io, server.host->RtcApiPort());
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // Each call pushes one packet and each iteration reads one. Skipping a read would let the
        // next iteration take an older packet and finish too early.
        caller.Call(client.id);
        benchmark::DoNotOptimize(client.ReadPacket());
    }
    const double ns = NsPerIteration(state, start);
    state.SetItemsProcessed(state.iterations());
    if (echoRoundTripNs > 0) state.counters["vs_echo"] = ns / echoRoundTripNs;
}
BENCHMARK(BM_CallRoundTripWithPush)->MinTime(0.3)->UseRealTime();

// `Workers` threads, each with its own connection, as fast as they can.
template <typename Work>
double RunWorkers(const Work& work) {
    std::vector<std::thread> threads;
    const auto start = std::chrono::steady_clock::now();
    // w is copied because the loop changes it; work can be a reference because all threads are
    // joined before returning. The time includes starting the threads and ends with the slowest
    // worker.
    for (int w = 0; w < Workers; ++w) threads.emplace_back([&, w] { work(w); });
    for (auto& t : threads) t.join();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_TcpEchoSustained(benchmark::State& state) {
    EchoServer echo;
    asio::io_context io;
    std::vector<tcp::socket> sockets;
    for (int w = 0; w < Workers; ++w) sockets.push_back(Connect(io, echo.Port()));
    double seconds = 0;
    for (auto _ : state)
        seconds += RunWorkers([&](int w) {
            for (int i = 0; i < CallsPerWorker; ++i) EchoOnce(sockets[w]);
        });
    // Three iterations make 6000 echoes; if they took 1.5 seconds together, the figure would be
    // 4000 per second.
    const double perSecond = state.iterations() * Workers * CallsPerWorker / seconds;
    echoPerSecond = perSecond;
    state.counters["per_s"] = perSecond;
    state.SetItemsProcessed(state.iterations() * Workers * CallsPerWorker);
}
BENCHMARK(BM_TcpEchoSustained)->Iterations(3)->UseRealTime();

void BM_SustainedCalls(benchmark::State& state) {
    RaiseDescriptorLimit();
    const int clients = static_cast<int>(state.range(0));
    Server server;
    asio::io_context io;
    // These objects stay after their sockets are handed over below, because the workers still need
    // the ids.
    std::vector<std::unique_ptr<StreamClient>> streams;
    try {
        for (int i = 0; i < clients; ++i)
            streams.push_back(std::make_unique<StreamClient>(io, server.host->RtcPort()));
    } catch (const std::exception& e) {
        state.SkipWithError((std::string("cannot connect the clients: ") + e.what()).c_str());
        return;
    }
    // Every stream is drained in the background, as live clients would.
    asio::io_context drainIo;
    std::vector<std::unique_ptr<tcp::socket>> drained;
    // Sized once, before any read is queued, so the buffers never move under a pending read.
    std::vector<std::array<char, 4096>> buffers(streams.size());
    std::atomic<long> received{0};
    // The function captures itself by reference to queue the next read, so it must outlive the
    // drain thread.
    std::function<void(size_t)> drain = [&](size_t i) {
        drained[i]->async_read_some(asio::buffer(buffers[i]), [&, i](boost::system::error_code ec, size_t) {
            if (ec) return;
            ++received;
            drain(i);
        });
    };
    for (size_t i = 0; i < streams.size(); ++i) {
        // release() takes the descriptor away from io so that drainIo can own it; ReadPacket must
        // not be used on this client afterwards.
        drained.push_back(std::make_unique<tcp::socket>(drainIo, tcp::v4(), streams[i]->socket.release()));
        drain(i);
    }
    // Started after the loop: run() then has reads to wait for, and drained no longer grows while
    // handlers index it.
    std::thread drainThread([&] { drainIo.run(); });

    std::vector<std::unique_ptr<Caller>> callers;
    for (int w = 0; w < Workers; ++w)
        callers.push_back(std::make_unique<Caller>(io, server.host->RtcApiPort()));
    double seconds = 0;
    for (auto _ : state)
        seconds += RunWorkers([&](int w) {
            // w + i * 8 takes each value from 0 to 1999 once, so the calls spread evenly: 20 per
            // client with 100 clients, 2 with 1000. Worker 3 at i = 13 gives 107, which is client
            // 7 of 100.
            for (int i = 0; i < CallsPerWorker; ++i)
                callers[w]->Call(streams[(w + i * Workers) % clients]->id);
        });
    // Counts completed HTTP calls, not packets drained from the streams.
    const double perSecond = state.iterations() * Workers * CallsPerWorker / seconds;
    state.counters["per_s"] = perSecond;
    if (echoPerSecond > 0) state.counters["vs_echo"] = perSecond / echoPerSecond;
    state.SetItemsProcessed(state.iterations() * Workers * CallsPerWorker);

    for (auto& socket : drained) {
        boost::system::error_code ec;
        socket->close(ec);
    }
    // The thread uses drained, buffers and drain, so it must end before they go out of scope.
    drainThread.join();
}
BENCHMARK(BM_SustainedCalls)->Arg(100)->Arg(1000)->Iterations(3)->UseRealTime();

}  // namespace
