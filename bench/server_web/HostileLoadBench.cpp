// Both services under hostile load on loopback, each attack run twice in one go: first with the
// defences opened wide (caps and quotas set beyond what the attack uses: the baseline, as the servers
// were before them), then with the defaults of server.json. Prints the figures of each run and their
// ratios. Traffic goes only to 127.0.0.1, from 127.0.0.1 (the attacker) and 127.0.0.2 (everyone else),
// bounded in count and time.
//
//   connections  N idle connections (default 24,000) from one address to the web port, reconnected
//                when dropped, opened by two helper processes (the descriptor limit is per process);
//                meanwhile another address's requests (p50/p99/max, failures) and stream connects
//   logins       300 concurrent wrong-password logins; meanwhile other routes' p99
//   memory       40 stream connections each filling its client memory with 64 KiB values; RSS growth
//                and what is left after they close
//   reports      2,000 reports of 4 KB from one account; how many were stored
//
// Usage: brenvo_hostile_bench [--connections N] [--server-descriptors N] [--only
// connections|logins|memory|reports]

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/evp.h>
#include <poll.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackHttp.h"
#include "server/host/ServerHost.h"
#include "server/realtime/RealtimeServer.h"

namespace {

using namespace BrenvoBench;
using nlohmann::json;

// A server over a fresh folder with `settings` in its server.json.
struct Hosted {
    // The folder and its server.json are complete before ServerHost is given the path, and the
    // host is started before the constructor returns, so the ports can be asked for at once.
    explicit Hosted(const json& settings) {
        dir = std::filesystem::temp_directory_path() /
              ("brenvo-hostile-" + std::to_string(getpid()) + "-" + std::to_string(++serial));
        std::filesystem::create_directories(dir);
        json config = {{"passwordHashIterations", 310000}};
        // Keys in `settings` replace those of the same name and the rest stay, so an empty object
        // runs the server with its defaults apart from the hash iterations.
        config.update(settings);
        // The stream is a temporary, closed and flushed at the end of this statement, so the file
        // is whole before the host is made.
        std::ofstream(dir / "server.json") << config.dump();
        BrenvoServer::ServerOptions options;
        options.dataDir = dir.string();
        // Port 0 lets the system pick free ports, so callers must ask the host for the real ones.
        options.webPort = options.rtcPort = options.rtcApiPort = options.udpPort = 0;
        options.threads = 4;
        options.rtcPingIntervalMs = options.rtcPingTimeoutMs =
            600000;  // the bench's raw clients answer no probes
        host = std::make_unique<BrenvoServer::ServerHost>(options);
        host->Start();
    }
    // The host is stopped and destroyed before its folder goes, so nothing still writes there. The
    // error code keeps a failed removal from throwing out of a destructor, which would end the
    // program.
    ~Hosted() {
        host->Stop();
        host.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    // The sign-up answer is ignored; the login after it shows whether the account exists. Both get
    // 10 s rather than the default 2 s, which leaves room for hashing the password.
    std::string SignUpAndLogIn(const std::string& name) {
        const json body{{"UserName", name}, {"Password", Md5Hex("password1")}};
        Request(host->WebPort(), "127.0.0.1", "POST", "/api/Users/SignUp", body.dump(), {}, 10000ms);
        const auto login = Request(host->WebPort(), "127.0.0.1", "POST", "/api/Users/Login", body.dump(),
                                   {"deviceId: bench"}, 10000ms);
        return json::parse(login.body, nullptr, false).value("token", "");
    }
    // Raised before use, so the servers of one process get folders ending in 1, 2, 3 and so on and
    // no run finds the data of an earlier one.
    static inline int serial = 0;
    std::filesystem::path dir;
    std::unique_ptr<BrenvoServer::ServerHost> host;
};

// The defences opened wide: what the servers did before them.
json Wide() {
    // Each value lies well above what the attacks use: 1,048,576 connections against 24,000 by
    // default, 1 GiB per stream connection against about 16 MiB written, 1,000,000 reports an hour
    // against 2,000. The total needs int64_t because 1 << 40 doesn't fit an int.
    return {{"maxWebConnections", 1 << 20},
            {"maxWebConnectionsPerAddress", 1 << 20},
            {"maxRtcConnections", 1 << 20},
            {"maxRtcConnectionsPerAddress", 1 << 20},
            {"maxRtcHttpConnections", 1 << 20},
            {"maxRtcHttpConnectionsPerAddress", 1 << 20},
            {"httpHeaderTimeoutMs", 30000},
            {"httpIdleTimeoutMs", 30000},
            {"rtcMemoryBytesPerConnection", 1 << 30},
            {"rtcMemoryBytesTotal", int64_t{1} << 40},
            {"reportsPerHour", 1000000},
            {"descriptorReserve", 16}};
}

// --- connections ---------------------------------------------------------------------------------

// A helper process: keeps `count` connections to `port` open from 127.0.0.1, reopening dropped ones,
// until `seconds` pass.
[[noreturn]] void Flood(int portPipe, int count, int seconds) {
    // The helper is forked before the server has a port, so it waits here until ConnectionAttack
    // writes the number into the pipe.
    uint16_t port = 0;
    if (::read(portPipe, &port, sizeof port) != sizeof port) _exit(1);
    RaiseDescriptorLimit();
    const int epoll = epoll_create1(EPOLL_CLOEXEC);
    // Starts one connection and has epoll watch it. The connect may still be under way; if it
    // fails, that arrives as an error event like any later drop.
    auto open = [&] {
        const int fd = Connect(port, "127.0.0.1", false);
        if (fd < 0) return false;
        epoll_event ev{};
        // EPOLLRDHUP reports that the server has closed its side, EPOLLIN that it has sent
        // something which has to be read away, or the level-triggered wait would return at once
        // each time.
        ev.events = EPOLLRDHUP | EPOLLHUP | EPOLLERR | EPOLLIN;
        ev.data.fd = fd;
        epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &ev);
        return true;
    };
    int open_ = 0, most = 0;
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end) {
        while (open_ < count && open()) ++open_;
        // Counts sockets still connecting too, since `open` succeeds as soon as a connect has
        // begun.
        most = std::max(most, open_);
        epoll_event events[256];
        // Waits at most 50 ms, so the end time is checked and missing connections are refilled
        // even when nothing happens.
        const int n = epoll_wait(epoll, events, 256, 50);
        for (int i = 0; i < n; ++i) {
            char sink[512];
            // A hang-up, an error or an empty read frees the slot. Closing also takes the
            // descriptor out of epoll, and the refill at the top of the outer loop opens its
            // replacement.
            if ((events[i].events & (EPOLLRDHUP | EPOLLHUP | EPOLLERR)) ||
                ::recv(events[i].data.fd, sink, sizeof sink, 0) <= 0) {
                ::close(events[i].data.fd);
                --open_;
            }
        }
    }
    std::fprintf(stderr, "  (a helper held up to %d connections)\n", most);
    // _exit skips flushing the stdio buffers copied from the parent by fork, which could otherwise
    // print the parent's pending text a second time. The kernel closes the connections.
    _exit(0);
}

// Only the soft limit changes, capped at the hard one, so the process can raise it again later.
void SetDescriptorLimit(size_t soft) {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    limit.rlim_cur = std::min<rlim_t>(soft, limit.rlim_max);
    setrlimit(RLIMIT_NOFILE, &limit);
}

// `serverDescriptors`: the servers' process limit, below the flood so that the baseline shows what
// running out of descriptors does (the helpers keep the system's limit).
// A helper process: after the flood has built up, measures another address's requests and stream
// connects for a while and sends the figures back.
[[noreturn]] void Measure(int portPipe, int resultPipe) {
    // In the order ConnectionAttack writes them: the web port, then the stream port.
    uint16_t ports[2];
    if (::read(portPipe, ports, sizeof ports) != sizeof ports) _exit(1);
    std::this_thread::sleep_for(10s);  // the flood builds up (dropped SYNs are retried after seconds)
    std::vector<Timed> requests, streams;
    // With the 10 s pause, sampling ends about 16 s after the ports arrive, inside the 20 s for
    // which the flooders hold on.
    const auto end = Clock::now() + 6s;
    while (Clock::now() < end) {
        requests.push_back(Request(ports[0], "127.0.0.2", "GET", "/api/global/version"));
        // A stream connect follows every tenth request and also every failed one, so an outage,
        // when few requests get done, still yields stream samples.
        if (requests.size() % 10 != 0 && requests.back().status == 200) continue;
        const auto started = Clock::now();
        Timed connect;
        const int fd = ConnectWithin(ports[1], "127.0.0.2", 2000ms);
        if (fd >= 0) {
            // A connect counts only once the server's first packet has come in full; a connection
            // that is accepted and then left silent is a failure. 200 stands for success so that
            // Summarise can apply one rule to both lists.
            const auto id = ReadSome(
                fd, 2000ms, [](const std::string& s) { return s.find("<eof>") != std::string::npos; });
            connect.status = id.find("<eof>") != std::string::npos ? 200 : 0;
            ::close(fd);
        }
        connect.ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
        streams.push_back(connect);
    }
    // Both structs go in one small write, which a pipe delivers undivided, so the parent's single
    // read gets all or nothing.
    const Figures figures[2] = {Summarise(requests), Summarise(streams)};
    (void)!::write(resultPipe, figures, sizeof figures);
    _exit(0);
}

// Each run forks the helpers, lowers this process's limit, starts the server, hands out its ports,
// counts descriptors in mid-flood and then waits for the measurer's figures. Slot [run][0] holds
// requests, [run][1] stream connects.
void ConnectionAttack(int connections, int serverDescriptors) {
    std::printf(
        "connections: %d idle connections from 127.0.0.1 to the web port, the servers' descriptor limit %d\n",
        connections, serverDescriptors);
    Figures results[2][2];
    for (int run = 0; run < 2; ++run) {
        // The helpers are forked before the server's threads exist: two flooders and a measurer, each
        // with descriptors of its own.
        int pipes[3][2], back[2];
        pid_t helpers[3];
        if (pipe(back) != 0) return;
        for (int h = 0; h < 3; ++h) {
            if (pipe(pipes[h]) != 0) return;
            // A forked child has only the thread that called fork; a lock held by any other thread
            // at that moment would stay locked in it for good.
            helpers[h] = fork();
            if (helpers[h] == 0) {
                // Neither function returns, so a child never goes on with this loop. The count is
                // halved in whole numbers: 24,000 gives 12,000 each, 24,001 as well.
                if (h < 2) Flood(pipes[h][0], connections / 2, 20);
                Measure(pipes[h][0], back[1]);
            }
        }
        // After the forks, so the helpers keep the high limit, and before the server starts, so it
        // runs under the low one from the beginning.
        SetDescriptorLimit(static_cast<size_t>(serverDescriptors));
        {
            Hosted server(run == 0 ? Wide() : json::object());
            const uint16_t ports[2] = {server.host->WebPort(), server.host->RtcPort()};
            for (int h = 0; h < 2; ++h) (void)!::write(pipes[h][1], &ports[0], sizeof ports[0]);
            (void)!::write(pipes[2][1], ports, sizeof ports);
            // Counts one second before the measurer's 10 s pause ends, when the flood has had time
            // to build and no samples are being taken yet.
            std::this_thread::sleep_for(9s);
            size_t descriptors = 0;
            std::error_code ec;
            // Listing the folder itself takes a descriptor. If none is left, opening it fails and
            // sets `ec`, which is printed as "all (could not count)". A successful count includes
            // that descriptor, the pipes and the standard streams.
            for (std::filesystem::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end;
                 it.increment(ec))
                ++descriptors;
            std::printf("  %s: the servers hold %s%zu descriptors under the flood\n",
                        run == 0 ? "defences wide" : "defaults", ec ? "all (could not count) " : "",
                        descriptors);
            // Blocks until the measurer is done, which also keeps the server alive for the whole
            // measurement.
            if (::read(back[0], results[run], sizeof results[run]) != sizeof results[run])
                std::printf("  (the measurer sent no figures)\n");
        }
        for (auto& p : pipes) {
            ::close(p[0]);
            ::close(p[1]);
        }
        ::close(back[0]);
        ::close(back[1]);
        for (pid_t pid : helpers) waitpid(pid, nullptr, 0);  // they stop on their own
        // The next run forks from this process, and the measurer doesn't raise its own limit, so
        // it would inherit the low one.
        RaiseDescriptorLimit();
    }
    for (int run = 0; run < 2; ++run) {
        std::printf("  %s\n", run == 0 ? "defences wide (before):" : "defaults (after):");
        Print("another address: GET version", results[run][0]);
        Print("another address: stream connect", results[run][1]);
    }
    // A failure counts as the time it was given up after, so the ratio stays meaningful in an outage.
    std::printf("  p99 ratio after/before: requests %.4f, stream connects %.4f\n",
                results[1][0].p99 / std::max(results[0][0].p99, 0.001),
                results[1][1].p99 / std::max(results[0][1].p99, 0.001));
}

// --- logins --------------------------------------------------------------------------------------

void LoginAttack() {
    constexpr int attackers = 300;
    std::printf("logins: %d concurrent wrong-password logins, other routes measured meanwhile\n", attackers);
    // One server with the defaults: this attack compares an idle server with a loaded one, not
    // wide settings with defaults.
    Hosted server(json::object());
    const uint16_t port = server.host->WebPort();
    // Taken one after another before any attacker thread exists, as the base for the loaded
    // figures.
    std::vector<Timed> quiet;
    for (int i = 0; i < 200; ++i) quiet.push_back(Request(port, "127.0.0.2", "GET", "/api/global/version"));
    std::atomic<bool> stop{false};
    std::atomic<int> answered{0}, busy{0}, held{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < attackers; ++i)
        threads.emplace_back([&, i] {
            // 300 threads share three names, victim0 to victim2, so 100 threads guess at each.
            // None of them is signed up on this server.
            const json body{{"UserName", "victim" + std::to_string(i % 3)}, {"Password", Md5Hex("guess")}};
            // The flag is looked at only between requests, so joining the threads can take as long
            // as the slowest request in flight.
            while (!stop) {
                const auto r = Request(port, "127.0.0.1", "POST", "/api/Users/Login", body.dump(),
                                       {"deviceId: x"}, 10000ms);
                ++answered;
                busy += r.status == 503;
                held += r.status == 429;
            }
        });
    // Lets the flood build up, so that the samples below don't include its start.
    std::this_thread::sleep_for(1s);
    std::vector<Timed> loaded;
    // Sampled for 5 s by a single client. The 10 s limit lets a slow answer show its real time
    // instead of being cut off at 2 s.
    const auto end = Clock::now() + 5s;
    while (Clock::now() < end)
        loaded.push_back(Request(port, "127.0.0.2", "GET", "/api/global/version", {}, {}, 10000ms));
    stop = true;
    for (auto& t : threads) t.join();
    Print("GET version, idle", Summarise(quiet));
    Print("GET version, under the login flood", Summarise(loaded));
    std::printf("    logins answered %d: 503 busy %d, 429 held %d, 401 %d\n", answered.load(), busy.load(),
                held.load(), answered.load() - busy.load() - held.load());

    // Guessing one account: how many tries are heard in 15 s.
    int tried = 0, heard = 0;
    const json guess{{"UserName", "untouched"}, {"Password", Md5Hex("guess")}};
    const auto stopAt = Clock::now() + 15s;
    while (Clock::now() < stopAt) {
        const auto r =
            Request(port, "127.0.0.3", "POST", "/api/Users/Login", guess.dump(), {"deviceId: x"}, 10000ms);
        ++tried;
        // Only a 401 counts as heard; a 503, a 429 or no answer raises `tried` alone.
        heard += r.status == 401;
    }
    std::printf(
        "    guessing an untouched account for 15 s from a fresh address: %d tries, %d checked against the "
        "password\n",
        tried, heard);
}

// --- memory --------------------------------------------------------------------------------------

void MemoryAttack() {
    // If every write is accepted, 40 connections times 256 values of about 64 KiB come to some 640
    // MiB, or 16 MiB for each connection.
    constexpr int clients = 40;
    std::printf("memory: %d stream connections each writing 256 keys of 64 KiB\n", clients);
    for (int run = 0; run < 2; ++run) {
        Hosted server(run == 0 ? Wide() : json::object());
        // Read after the server has started but before any client connects, so the growth is due
        // to the connections and their values.
        const size_t idle = RssKiB();
        std::vector<int> fds;
        std::vector<std::string> ids;
        for (int i = 0; i < clients; ++i) {
            // These sockets stay open until all writes are done, because the values belong to the
            // connection and the run has to see them released when it closes.
            const int fd = Connect(server.host->RtcPort(), "127.0.0.1", true);
            const std::string first = ReadSome(
                fd, 2000ms, [](const std::string& s) { return s.find("<eof>") != std::string::npos; });
            // The first packet's Content is the connection's id, which the writes below use to say
            // whose memory they fill.
            const auto packet = json::parse(first.substr(0, first.find("<eof>")), nullptr, false);
            fds.push_back(fd);
            ids.push_back(packet.is_object() ? packet.value("Content", "") : "");
        }
        const std::string value(64 * 1024 - 64, 'v');
        int accepted = 0, refused = 0;
        // Keys in the outer loop and connections in the inner one make all clients grow together,
        // so a cap on the total meets them evenly instead of going to the first few.
        for (int key = 0; key < 256; ++key)
            for (const auto& id : ids) {
                std::string name = "k";  // appended: gcc 12 warns falsely about "k" + std::to_string(key)
                name += std::to_string(key);
                const json body{{"Id", id}, {"Key", name}, {"Value", value}};
                // The write is judged by Code in the body, where 1 means accepted, not by the HTTP
                // status.
                const auto r = Request(server.host->RtcApiPort(), "127.0.0.1", "POST",
                                       "/client/addDataOnMemory", body.dump());
                (json::parse(r.body, nullptr, false).value("Code", 0) == 1 ? accepted : refused)++;
            }
        const size_t full = RssKiB();
        for (int fd : fds) ::close(fd);
        // Closing is noticed by the server in its own time, so this waits until it counts no
        // connections, for at most 10 s.
        const auto until = Clock::now() + 10s;
        while (server.host->Realtime()->ConnectionCount() > 0 && Clock::now() < until)
            std::this_thread::sleep_for(10ms);
        // A short time to settle before the last reading. Freed memory that the allocator keeps
        // for reuse still counts as resident.
        std::this_thread::sleep_for(200ms);
        const size_t after = RssKiB();
        std::printf(
            "  %-24s writes accepted %6d refused %6d; RSS idle %6zu MiB, filled %6zu MiB, after close %6zu "
            "MiB\n",
            run == 0 ? "defences wide (before):" : "defaults (after):", accepted, refused, idle / 1024,
            full / 1024, after / 1024);
    }
}

// --- reports -------------------------------------------------------------------------------------

void ReportFlood() {
    std::printf("reports: 2,000 reports of 4 KB from one account\n");
    for (int run = 0; run < 2; ++run) {
        Hosted server(run == 0 ? Wide() : json::object());
        const std::string token = server.SignUpAndLogIn("reporter");
        // Only the account is needed, as the one reported, so its token is dropped.
        server.SignUpAndLogIn("target");
        const auto me = json::parse(Request(server.host->WebPort(), "127.0.0.1", "GET", "/api/Users/myId", {},
                                            {"Authorization: Bearer " + token})
                                        .body,
                                    nullptr, false)
                            .value("id", 0);
        // The target signed up right after the reporter on a fresh server, so its id is taken to
        // be the next number.
        const json body{{"UserId", me + 1}, {"Description", std::string(4000, 'r')}};
        int stored = 0;
        const auto started = Clock::now();
        // Sent one after another with the same token, so a quota per account sees all 2,000. Only
        // a 200 counts as stored.
        for (int i = 0; i < 2000; ++i)
            stored += Request(server.host->WebPort(), "127.0.0.1", "POST", "/api/Users/report", body.dump(),
                              {"Authorization: Bearer " + token})
                          .status == 200;
        std::printf("  %-24s stored %4d of 2000 in %.1f s\n",
                    run == 0 ? "defences wide (before):" : "defaults (after):", stored,
                    std::chrono::duration<double>(Clock::now() - started).count());
    }
}

}  // namespace

int main(int argc, char** argv) {
    int connections = 24000, serverDescriptors = 12000;
    std::string only;
    // Options are read in pairs, so a last flag without a value is ignored, and so is a pair with
    // an unknown name. A value that isn't a number becomes 0.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--connections") == 0) connections = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--only") == 0) only = argv[i + 1];
        if (std::strcmp(argv[i], "--server-descriptors") == 0) serverDescriptors = std::atoi(argv[i + 1]);
    }
    // Writing to a pipe whose helper has gone then returns an error instead of ending the bench.
    // Forked helpers inherit this.
    signal(SIGPIPE, SIG_IGN);
    RaiseDescriptorLimit();
    // Goes first, so its helpers are forked before another attack has started any threads. An
    // unknown name after --only matches none of the four, and the program ends without a run.
    if (only.empty() || only == "connections") ConnectionAttack(connections, serverDescriptors);
    if (only.empty() || only == "logins") LoginAttack();
    if (only.empty() || only == "memory") MemoryAttack();
    if (only.empty() || only == "reports") ReportFlood();
    return 0;
}
