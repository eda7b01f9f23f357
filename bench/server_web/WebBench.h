/*
 * Sends HTTP/1.1 requests over a blocking loopback connection and turns the time of each call into
 * a rate and a median. A benchmark opens a Client on a server's port and hands Measure a callable
 * that returns the status; Measure stores the figures in the shared results map under the given
 * name. Ratios appear only once an entry named "floor" is in that map, so the benchmark that uses
 * FloorServer has to run before the others.
 */
#pragma once
// What the web benches share: one keep-alive HTTP client, the timing of one call per iteration into a
// table of figures, and the floor: our HttpServer whose handler only returns a fixed body.

// clang-format off
#include <utility>  // before Asio (Boost 1.74)
// clang-format on

#include <benchmark/benchmark.h>

#include <algorithm>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "server/net/HttpServer.h"

namespace WebBench {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

// One keep-alive connection, requests one after another.
class Client {
public:
    explicit Client(uint16_t port) : socket_(io_) {
        socket_.connect({asio::ip::make_address("127.0.0.1"), port});
        // Without this, Nagle's algorithm could hold back a small write until earlier data is
        // acknowledged, and that wait would count as latency.
        socket_.set_option(asio::ip::tcp::no_delay(true));
    }

    std::pair<int, std::string> Send(http::verb verb, const std::string& target, const std::string& body = "",
                                     const std::string& token = "") {
        Write(verb, target, body, token);
        return Read();
    }
    // The two halves of Send, for timing something that happens between them.
    void Write(http::verb verb, const std::string& target, const std::string& body = "",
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
        // Sets Content-Length from the body, so it has to come after the body is assigned.
        req.prepare_payload();
        http::write(socket_, req);
    }
    // Blocks until one whole response is in. Each Write needs one Read, in order, or later calls
    // get the answers of earlier requests.
    std::pair<int, std::string> Read() {
        http::response<http::string_body> res;
        http::read(socket_, buffer_, res);
        return {static_cast<int>(res.result_int()), res.body()};
    }

private:
    asio::io_context io_;
    asio::ip::tcp::socket socket_;
    // Kept between reads because a read may take in bytes past the end of one response, and the
    // next needs them.
    beast::flat_buffer buffer_;
};

struct Figures {
    double rps = 0;
    double medianUs = 0;
};
// One map for the whole program. A benchmark function may be run several times while the iteration
// count is settled; the last finished run overwrites the earlier ones.
inline std::map<std::string, Figures> results;

// Runs `send` once per iteration, timing each call.
template <typename Send>
void Measure(benchmark::State& state, const std::string& name, Send&& send) {
    std::vector<double> latencies;
    latencies.reserve(100000);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const int status = send();
        // The interval is taken before the push, so growing the vector past its reserve slows the
        // overall rate but no single latency.
        latencies.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
        // Returning here leaves results without figures from the failed run.
        if (status != 200) {
            state.SkipWithError("unexpected status");
            return;
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Only the middle element has to be in place, so no full sort is needed. With 5 samples index
    // 2 is the median; with 4 it is the upper of the two middle ones.
    std::nth_element(latencies.begin(), latencies.begin() + latencies.size() / 2, latencies.end());
    Figures f{static_cast<double>(latencies.size()) / seconds, latencies[latencies.size() / 2]};
    results[name] = f;
    state.counters["req_per_s"] = f.rps;
    state.counters["median_us"] = f.medianUs;
    const auto floor = results.find("floor");
    if (name != "floor" && floor != results.end()) {
        // Above 1 means slower than the floor: 40 us against 20 us gives 2.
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
                  return BrenvoServer::HttpResponse{status, "{}", "application/json", {}, {}};
              }) {
        port_ = server_.Listen("127.0.0.1", 0);
        // Keeps io_.run() from returning while no work is pending, so it must exist before the
        // threads start.
        work_.emplace(asio::make_work_guard(io_));
        for (int i = 0; i < 2; ++i) threads_.emplace_back([this] { io_.run(); });
    }
    // The threads run on io_ and must be joined before the members are destroyed.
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

}  // namespace WebBench
