// Requests per second and median latency of the meta reads and writes the game makes most, over
// loopback on one keep-alive connection, against the floor of the same HTTP stack: a server built from
// the same HttpServer whose handler only returns a fixed body. The ratio is what the service's own
// work (routing, token check, JSON, SQLite) costs on top of HTTP.

#include <utility>
// Boost 1.74's awaitable.hpp uses std::exchange without including <utility>.
#include <boost/asio.hpp>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "WebBench.h"
#include "WebServiceHost.h"
#include "server/host/ServerHost.h"

namespace {

using namespace WebBench;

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
