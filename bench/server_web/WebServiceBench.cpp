// Requests per second and median latency of the meta reads and writes the game makes most, over
// loopback on one keep-alive connection, against the floor of the same HTTP stack: a server built from
// the same HttpServer whose handler only returns a fixed body. The ratio is what the service's own
// work (routing, token check, JSON, SQLite) costs on top of HTTP.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <thread>
#include <utility>

#include "WebServiceHost.h"
#include "server/ServerHost.h"
#include "server/net/HttpServer.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

// One keep-alive connection, requests one after another.
class Client {
public:
    explicit Client(uint16_t port) : socket_(io_) {
        socket_.connect({asio::ip::make_address("127.0.0.1"), port});
        socket_.set_option(asio::ip::tcp::no_delay(true));
    }

    std::pair<int, std::string> Send(http::verb verb, const std::string& target, const std::string& body = "",
                                     const std::string& token = "") {
        http::request<http::string_body> req{verb, target, 11};
        req.set(http::field::host, "127.0.0.1");
        req.set("deviceId", "bench-device");
        if (!token.empty()) req.set(http::field::authorization, "Bearer " + token);
        if (!body.empty()) {
            req.set(http::field::content_type, "application/json");
            req.body() = body;
        }
        req.keep_alive(true);
        req.prepare_payload();
        http::write(socket_, req);
        http::response<http::string_body> res;
        http::read(socket_, buffer_, res);
        return {static_cast<int>(res.result_int()), res.body()};
    }

private:
    asio::io_context io_;
    asio::ip::tcp::socket socket_;
    beast::flat_buffer buffer_;
};

struct Figures {
    double rps = 0;
    double medianUs = 0;
};
std::map<std::string, Figures> results;

// Runs `send` once per iteration, timing each call.
template <typename Send>
void Measure(benchmark::State& state, const std::string& name, Send&& send) {
    std::vector<double> latencies;
    latencies.reserve(100000);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const int status = send();
        latencies.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
        if (status != 200) {
            state.SkipWithError("unexpected status");
            return;
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::nth_element(latencies.begin(), latencies.begin() + latencies.size() / 2, latencies.end());
    Figures f{static_cast<double>(latencies.size()) / seconds, latencies[latencies.size() / 2]};
    results[name] = f;
    state.counters["req_per_s"] = f.rps;
    state.counters["median_us"] = f.medianUs;
    const auto floor = results.find("floor");
    if (name != "floor" && floor != results.end()) {
        state.counters["median_x_floor"] = f.medianUs / floor->second.medianUs;
        state.counters["floor_rps_ratio"] = floor->second.rps / f.rps;
    }
}

// The floor: our HttpServer with a handler that does nothing but answer.
class FloorServer {
public:
    FloorServer()
        : server_(
              io_,
              [](const BrenvoServer::HttpRequest&) {
                  BrenvoServer::HttpResponse out;
                  out.body = R"({"key":"help","value":"3"})";
                  return out;
              },
              {},
              [](int status, std::string_view) {
                  return BrenvoServer::HttpResponse{status, "{}", "application/json", {}};
              }) {
        port_ = server_.Listen("127.0.0.1", 0);
        work_.emplace(asio::make_work_guard(io_));
        for (int i = 0; i < 2; ++i) threads_.emplace_back([this] { io_.run(); });
    }
    ~FloorServer() {
        server_.Stop();
        work_.reset();
        io_.stop();
        for (auto& t : threads_) t.join();
    }
    uint16_t Port() const { return port_; }

private:
    asio::io_context io_;
    BrenvoServer::HttpServer server_;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work_;
    std::vector<std::thread> threads_;
    uint16_t port_ = 0;
};

// The real web service over a fresh data folder, with one logged-in player.
class ServiceUnderTest {
public:
    ServiceUnderTest() {
        dataDir_ =
            (std::filesystem::temp_directory_path() / ("brenvo-web-bench-" + std::to_string(::getpid())))
                .string();
        std::filesystem::remove_all(dataDir_);
        std::filesystem::create_directories(dataDir_);
        std::ofstream(dataDir_ + "/server.json") << R"({"passwordHashIterations": 1000})";
        host_ = BrenvoTest::StartWebService(dataDir_);
        Client client(host_->WebPort());
        const nlohmann::json signUp{{"UserName", "bench_player"}, {"Password", std::string(32, 'a')}};
        client.Send(http::verb::post, "/api/Users/SignUp", signUp.dump());
        const nlohmann::json login{{"UserName", "bench_player"},
                                   {"Password", std::string(32, 'a')},
                                   {"DeviceName", "bench"},
                                   {"DeviceType", 0}};
        token_ = nlohmann::json::parse(
            client.Send(http::verb::post, "/api/Users/Login", login.dump()).second)["token"];
        client.Send(http::verb::post, "/api/Users/CreateMeta", R"({"metaKey":"help","value":"3"})", token_);
    }
    ~ServiceUnderTest() {
        host_->Stop();
        std::filesystem::remove_all(dataDir_);
    }
    uint16_t Port() const { return host_->WebPort(); }
    const std::string& Token() const { return token_; }

private:
    std::string dataDir_;
    std::unique_ptr<BrenvoServer::ServerHost> host_;
    std::string token_;
};

ServiceUnderTest& Service() {
    static ServiceUnderTest service;
    return service;
}

void BM_FixedBodyFloor(benchmark::State& state) {
    FloorServer floor;
    Client client(floor.Port());
    Measure(state, "floor", [&] { return client.Send(http::verb::get, "/fixed").first; });
}
BENCHMARK(BM_FixedBodyFloor)->MinTime(2.0)->UseRealTime();

void BM_GetMeta(benchmark::State& state) {
    Client client(Service().Port());
    Measure(state, "GetMeta", [&] {
        return client.Send(http::verb::get, "/api/Users/GetMeta/help", "", Service().Token()).first;
    });
}
BENCHMARK(BM_GetMeta)->MinTime(2.0)->UseRealTime();

void BM_EditMetaData(benchmark::State& state) {
    Client client(Service().Port());
    int n = 0;
    Measure(state, "EditMetaData", [&] {
        const std::string body = R"({"key":"help","newVal":")" + std::to_string(n++ % 100) + "\"}";
        return client.Send(http::verb::put, "/api/Users/editMetaValue", body, Service().Token()).first;
    });
}
BENCHMARK(BM_EditMetaData)->MinTime(2.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const auto floor = results.find("floor");
    for (const auto& [name, f] : results) {
        std::printf("%-13s %9.0f req/s  median %8.1f us", name.c_str(), f.rps, f.medianUs);
        if (name != "floor" && floor != results.end())
            std::printf("  = %.2fx the floor's median, %.2fx fewer req/s",
                        f.medianUs / floor->second.medianUs, floor->second.rps / f.rps);
        std::printf("\n");
    }
    return 0;
}
