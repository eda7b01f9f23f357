// brenvo-wirefloor: what the traffic of online duels costs a server that does nothing but move its bytes,
// measured on this machine. A stand-in server (a child process with the realtime server's default two I/O
// threads, each with its own epoll) holds one packet stream per bot and a few keep-alive HTTP connections
// per bot process, as brenvo-loadgen's bots do. Per word it reads one request of the size of a
// "checkWord" call, writes an answer of the size of its HTTP answer, and writes one push of the size of a
// word and the next turn (1003 and 1004) to each of the two players' streams; it probes the streams with
// "ping" as the realtime server's keep-alive does with its defaults, and reads the "pong". Bots think
// 0.5-1.5 s before each word, as brenvo-loadgen's do. The duels' start and end (about 5% of the server's
// writes) are left out.
// There is no game: no parsing beyond the length of a request, no lookups, no JSON.
//
// It prints the words per second and the stand-in's CPU per 2,500 words/s. On loopback the kernel does
// the receiving side's work (and wakes the receiving thread) inside the sender's write, so this is the
// least any server pays here for the same bytes; the realtime server's own figure is read against it.
//
//   brenvo-wirefloor --clients 18000 [--warmup 10 --duration 20]

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <queue>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Process.h"

namespace {

using Clock = std::chrono::steady_clock;

// Sizes of the realtime server's bytes for one word (measured from its writes).
constexpr size_t RequestBody = 188;  // a "checkWord" call's JSON; its headers make the request ~350 bytes
constexpr size_t AnswerBytes = 200;  // the HTTP answer with its headers
constexpr size_t PushBytes = 480;    // 1003 and 1004 in one write
// A request's body starts with the first bot of its pair: "pair N ".
constexpr std::string_view PairTag = "pair ";
// The realtime server's keep-alive with its defaults: a stream's tick every 3.75 s (a quarter of the 15 s
// time-out) probes it when the last probe is 5 s old and nothing was written to it for 250 ms; on the
// duels' traffic that is one probe per stream every 9-10 s.
// The server's rule with its default keep-alive: a tick every three quarters of the probe interval (5 s).
std::chrono::milliseconds PingInterval{5000};
std::chrono::milliseconds KeepAliveTick{3750};
constexpr auto QuietBeforePing = std::chrono::milliseconds(250);
constexpr auto TickEvery = std::chrono::milliseconds(50);

Clock::duration Seconds(double seconds) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

void NonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

void NoDelay(int fd) {
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

int Listen(const sockaddr_in& at) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0 || listen(fd, 4096) != 0) {
        std::cerr << "brenvo-wirefloor: cannot listen on port " << ntohs(at.sin_port) << ": "
                  << std::strerror(errno) << std::endl;
        std::exit(1);
    }
    return fd;
}

// ---- the stand-in server ----

// A connection of the stand-in: a stream (bot id known after its first line) or an HTTP connection.
struct ServerConn {
    int fd = -1;
    bool http = false;
    int bot = -1;    // a stream's bot, from its "bot N\n"
    std::string in;  // bytes read and not used yet
    Clock::time_point nextTick{}, lastPing{};
};

class StandIn {
public:
    StandIn(int clients, int threads)
        : streams_(static_cast<size_t>(clients)), lastPush_(static_cast<size_t>(clients)), loops_(threads) {
        for (auto& s : streams_) s.store(-1);
        for (auto& t : lastPush_) t.store(0);
        for (auto& loop : loops_) loop.epoll = epoll_create1(0);
    }

    [[noreturn]] void Run(int streamListener, int httpListener) {
        // Thread 0 accepts and hands connections to the threads in turn.
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u64 = Listener(0);
        epoll_ctl(loops_[0].epoll, EPOLL_CTL_ADD, streamListener, &ev);
        ev.data.u64 = Listener(1);
        epoll_ctl(loops_[0].epoll, EPOLL_CTL_ADD, httpListener, &ev);
        listeners_[0] = streamListener;
        listeners_[1] = httpListener;
        std::vector<std::thread> threads;
        for (size_t t = 1; t < loops_.size(); ++t) threads.emplace_back([this, t] { Loop(t); });
        Loop(0);
    }

private:
    struct LoopState {
        int epoll = -1;
        std::mutex mutex;  // guards `conns` against the accepting thread
        std::vector<std::unique_ptr<ServerConn>> conns;
        Clock::time_point nextTick{};
    };

    static uint64_t Listener(int which) { return ~uint64_t{0} - static_cast<uint64_t>(which); }

    void Accept(int which) {
        for (;;) {
            const int fd = accept4(listeners_[which], nullptr, nullptr, SOCK_NONBLOCK);
            if (fd < 0) return;
            NoDelay(fd);
            LoopState& loop = loops_[next_++ % loops_.size()];
            auto conn = std::make_unique<ServerConn>();
            conn->fd = fd;
            conn->http = which == 1;
            conn->lastPing = Clock::now();
            conn->nextTick = conn->lastPing + KeepAliveTick;
            epoll_event ev{};
            ev.events = EPOLLIN | EPOLLRDHUP;
            ev.data.ptr = conn.get();
            {
                std::lock_guard lock(loop.mutex);
                loop.conns.push_back(std::move(conn));
            }
            epoll_ctl(loop.epoll, EPOLL_CTL_ADD, fd, &ev);
        }
    }

    [[noreturn]] void Loop(size_t index) {
        LoopState& loop = loops_[index];
        loop.nextTick = Clock::now() + TickEvery;
        epoll_event events[256];
        char buffer[4096];
        for (;;) {
            const auto now = Clock::now();
            const int wait = static_cast<int>(std::max<int64_t>(
                0, std::chrono::ceil<std::chrono::milliseconds>(loop.nextTick - now).count()));
            const int n = epoll_wait(loop.epoll, events, 256, wait);
            for (int i = 0; i < n; ++i) {
                if (events[i].data.u64 >= Listener(1)) {
                    Accept(events[i].data.u64 == Listener(0) ? 0 : 1);
                    continue;
                }
                auto* conn = static_cast<ServerConn*>(events[i].data.ptr);
                for (;;) {
                    const ssize_t got = recv(conn->fd, buffer, sizeof buffer, 0);
                    if (got <= 0) break;
                    conn->in.append(buffer, static_cast<size_t>(got));
                }
                if (conn->http)
                    Serve(*conn);
                else
                    Hear(*conn);
            }
            if (Clock::now() >= loop.nextTick) {
                loop.nextTick += TickEvery;
                Ping(loop);
            }
        }
    }

    // A stream's first line names its bot; afterwards it only says "pong".
    void Hear(ServerConn& conn) {
        if (conn.bot < 0) {
            const size_t end = conn.in.find('\n');
            if (end == std::string::npos) return;
            conn.bot = std::stoi(conn.in.substr(4, end - 4));
            streams_[static_cast<size_t>(conn.bot)].store(conn.fd);
            conn.in.erase(0, end + 1);
        }
        conn.in.clear();
    }

    // A request ends its headers with a blank line, and its body is RequestBody bytes.
    void Serve(ServerConn& conn) {
        for (;;) {
            const size_t head = conn.in.find("\r\n\r\n");
            if (head == std::string::npos || conn.in.size() < head + 4 + RequestBody) return;
            const int first = std::atoi(conn.in.c_str() + head + 4 + PairTag.size());
            conn.in.erase(0, head + 4 + RequestBody);
            send(conn.fd, answer_.data(), answer_.size(), MSG_NOSIGNAL);
            for (int bot : {first, first + 1}) {
                const int fd = streams_[static_cast<size_t>(bot)].load();
                if (fd < 0) continue;
                send(fd, push_.data(), push_.size(), MSG_NOSIGNAL);
                lastPush_[static_cast<size_t>(bot)].store(Clock::now().time_since_epoch().count());
            }
        }
    }

    void Ping(LoopState& loop) {
        const auto now = Clock::now();
        std::lock_guard lock(loop.mutex);
        for (auto& conn : loop.conns) {
            if (conn->http || conn->bot < 0 || now < conn->nextTick) continue;
            conn->nextTick += KeepAliveTick;
            const Clock::time_point lastPush{
                Clock::duration(lastPush_[static_cast<size_t>(conn->bot)].load())};
            if (now - conn->lastPing < PingInterval || now - lastPush < QuietBeforePing) continue;
            conn->lastPing = now;
            send(conn->fd, "ping", 4, MSG_NOSIGNAL);
        }
    }

    std::vector<std::atomic<int>> streams_;       // bot -> its stream's descriptor
    std::vector<std::atomic<int64_t>> lastPush_;  // bot -> when its stream was last written (clock ticks)
    std::vector<LoopState> loops_;
    int listeners_[2] = {-1, -1};
    size_t next_ = 0;
    const std::string answer_ = std::string(AnswerBytes - 4, 'a') + "\r\n\r\n";
    const std::string push_ = std::string(PushBytes - 5, 'p') + "<eof>";
};

// ---- the bots ----

struct BotsConfig {
    sockaddr_in stream{}, api{}, source{};
    int first = 0, count = 0, httpConnections = 8;
    double thinkMin = 0.5, thinkMax = 1.5, warmup = 10, duration = 20;
};

// One process's bots: pairs of neighbours take turns; the next mover thinks once the push of the last
// word has reached it. Reports the words sent while measuring on `reportFd`.
int RunBots(const BotsConfig& config, int reportFd) {
    const int epoll = epoll_create1(0);
    auto connect = [&](const sockaddr_in& to) {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in local = config.source;
        int one = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
            std::cerr << "brenvo-wirefloor: could not connect: " << std::strerror(errno) << std::endl;
            std::exit(1);
        }
        NoDelay(fd);
        NonBlocking(fd);
        return fd;
    };
    // Tags in epoll: bots 0..count-1 are streams, count.. are HTTP connections.
    std::vector<int> streamFd(static_cast<size_t>(config.count));
    std::vector<std::string> pending(static_cast<size_t>(config.count));
    for (int b = 0; b < config.count; ++b) {
        const int fd = connect(config.stream);
        streamFd[static_cast<size_t>(b)] = fd;
        const std::string hello = "bot " + std::to_string(config.first + b) + "\n";
        send(fd, hello.data(), hello.size(), MSG_NOSIGNAL);
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u64 = static_cast<uint64_t>(b);
        epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &ev);
    }
    struct HttpConn {
        int fd = -1;
        bool busy = false;  // a request is out
        size_t got = 0;     // bytes of its answer read so far
    };
    std::vector<HttpConn> http(static_cast<size_t>(config.httpConnections));
    for (int h = 0; h < config.httpConnections; ++h) {
        http[static_cast<size_t>(h)].fd = connect(config.api);
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u64 = static_cast<uint64_t>(config.count + h);
        epoll_ctl(epoll, EPOLL_CTL_ADD, http[static_cast<size_t>(h)].fd, &ev);
    }
    std::deque<int> waitingPairs;  // pairs whose word waits for a free HTTP connection
    auto request = [&](int pair) {
        std::string body = std::string(PairTag) + std::to_string(config.first + 2 * pair) + " ";
        body.resize(RequestBody, 'w');
        return "POST /microServices/callFunction HTTP/1.1\r\nHost: floor\r\nAccept: application/json\r\n"
               "Content-Type: application/json; charset=utf-8\r\nContent-Length: " +
               std::to_string(RequestBody) + "\r\n\r\n" + body;
    };
    auto sendWord = [&](int pair) {
        for (HttpConn& conn : http) {
            if (conn.busy) continue;
            conn.busy = true;
            conn.got = 0;
            const std::string text = request(pair);
            send(conn.fd, text.data(), text.size(), MSG_NOSIGNAL);
            return;
        }
        waitingPairs.push_back(pair);
    };

    std::mt19937 random(static_cast<unsigned>(config.first + 1));
    std::uniform_real_distribution<double> think(config.thinkMin, config.thinkMax);
    using Due = std::pair<Clock::time_point, int>;  // when, pair
    std::priority_queue<Due, std::vector<Due>, std::greater<>> timers;
    const int pairs = config.count / 2;
    // Who of the pair moves next, and whether the push of the last word has yet to reach them.
    std::vector<int> turn(static_cast<size_t>(pairs), 0);
    std::vector<bool> awaiting(static_cast<size_t>(pairs), false);
    const auto start = Clock::now();
    for (int p = 0; p < pairs; ++p) timers.emplace(start + Seconds(think(random) + config.thinkMax), p);
    const auto measureFrom = start + Seconds(config.warmup);
    const auto measureTo = measureFrom + Seconds(config.duration);
    long words = 0;
    epoll_event events[256];
    char buffer[4096];
    while (Clock::now() < measureTo) {
        auto now = Clock::now();
        while (!timers.empty() && timers.top().first <= now) {
            const int pair = timers.top().second;
            timers.pop();
            if (now >= measureFrom) ++words;
            turn[static_cast<size_t>(pair)] = 1 - turn[static_cast<size_t>(pair)];
            awaiting[static_cast<size_t>(pair)] = true;
            sendWord(pair);
        }
        const int wait =
            timers.empty()
                ? 50
                : static_cast<int>(std::max<int64_t>(
                      0, std::chrono::ceil<std::chrono::milliseconds>(timers.top().first - now).count()));
        const int n = epoll_wait(epoll, events, 256, std::min(wait, 50));
        for (int i = 0; i < n; ++i) {
            const int tag = static_cast<int>(events[i].data.u64);
            if (tag >= config.count) {  // an HTTP answer
                HttpConn& conn = http[static_cast<size_t>(tag - config.count)];
                for (;;) {
                    const ssize_t got = recv(conn.fd, buffer, sizeof buffer, 0);
                    if (got <= 0) break;
                    conn.got += static_cast<size_t>(got);
                }
                if (conn.got >= AnswerBytes) {
                    conn.busy = false;
                    if (!waitingPairs.empty()) {
                        const int pair = waitingPairs.front();
                        waitingPairs.pop_front();
                        sendWord(pair);
                    }
                }
                continue;
            }
            std::string& in = pending[static_cast<size_t>(tag)];
            for (;;) {
                const ssize_t got = recv(streamFd[static_cast<size_t>(tag)], buffer, sizeof buffer, 0);
                if (got <= 0) break;
                in.append(buffer, static_cast<size_t>(got));
            }
            // Probes are answered; each whole push is a word, and the one whose turn it now is thinks
            // before the next.
            for (;;) {
                if (in.compare(0, 4, "ping") == 0) {
                    send(streamFd[static_cast<size_t>(tag)], "pong", 4, MSG_NOSIGNAL);
                    in.erase(0, 4);
                    continue;
                }
                const size_t end = in.find("<eof>");
                if (end == std::string::npos) break;
                in.erase(0, end + 5);
                const size_t pair = static_cast<size_t>(tag / 2);
                if (tag % 2 == turn[pair] && awaiting[pair]) {
                    awaiting[pair] = false;
                    timers.emplace(Clock::now() + Seconds(think(random)), static_cast<int>(pair));
                }
            }
        }
    }
    const std::string report = std::to_string(words) + "\n";
    (void)!write(reportFd, report.data(), report.size());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"What the traffic of online duels costs a server that only moves its bytes"};
    int clients = 18000, perProcess = 4000, httpConnections = 8, threads = 2, streamPort = 15401,
        httpPort = 15400, sourceBase = 10;
    double thinkMin = 0.5, thinkMax = 1.5, warmup = 10, duration = 20;
    app.add_option("--clients", clients, "bots (an even number)")->capture_default_str();
    app.add_option("--per-process", perProcess, "most bots in one process")->capture_default_str();
    app.add_option("--http-connections", httpConnections, "keep-alive HTTP connections per process")
        ->capture_default_str();
    app.add_option("--threads", threads, "the stand-in's I/O threads")->capture_default_str();
    app.add_option("--stream-port", streamPort, "its stream port")->capture_default_str();
    app.add_option("--http-port", httpPort, "its HTTP port")->capture_default_str();
    app.add_option("--source-base", sourceBase, "process k connects from 127.0.0.(base+k)")
        ->capture_default_str();
    app.add_option("--think-min", thinkMin, "shortest think time, seconds")->capture_default_str();
    app.add_option("--think-max", thinkMax, "longest think time, seconds")->capture_default_str();
    app.add_option("--warmup", warmup, "seconds before measuring")->capture_default_str();
    app.add_option("--duration", duration, "seconds measured")->capture_default_str();
    int pingMs = static_cast<int>(PingInterval.count());
    app.add_option("--ping-ms", pingMs,
                   "probe interval of the streams (the server's with --keep-alive-ms of three times it)")
        ->capture_default_str();
    CLI11_PARSE(app, argc, argv);
    PingInterval = std::chrono::milliseconds(std::max(pingMs, 10));
    KeepAliveTick = PingInterval * 3 / 4;
    clients -= clients % 2;
    perProcess -= perProcess % 2;

    const long descriptors = Loadgen::RaiseDescriptorLimit();
    if (clients + 1024L > descriptors) {
        std::cerr << "brenvo-wirefloor: " << clients << " streams exceed the descriptor limit " << descriptors
                  << std::endl;
        return 1;
    }

    const sockaddr_in streamAt = Loadgen::Address("127.0.0.1", streamPort),
                      httpAt = Loadgen::Address("127.0.0.1", httpPort);
    const int streamListener = Listen(streamAt), httpListener = Listen(httpAt);
    const pid_t server = fork();
    if (server == 0) StandIn(clients, threads).Run(streamListener, httpListener);
    // For whoever counts the stand-in's system calls or pins it to CPUs.
    std::printf("stand-in pid %d\n", static_cast<int>(server));
    std::fflush(stdout);
    close(streamListener);
    close(httpListener);

    std::vector<pid_t> bots;
    std::vector<int> reports;
    for (int first = 0, k = 0; first < clients; first += perProcess, ++k) {
        int pipeFds[2];
        if (pipe(pipeFds) != 0) return 1;
        BotsConfig config;
        config.stream = streamAt;
        config.api = httpAt;
        config.source = Loadgen::Address("127.0.0." + std::to_string(sourceBase + k), 0);
        config.first = first;
        config.count = std::min(perProcess, clients - first);
        config.httpConnections = httpConnections;
        config.thinkMin = thinkMin;
        config.thinkMax = thinkMax;
        config.warmup = warmup;
        config.duration = duration;
        const pid_t pid = fork();
        if (pid == 0) {
            close(pipeFds[0]);
            _exit(RunBots(config, pipeFds[1]));
        }
        close(pipeFds[1]);
        bots.push_back(pid);
        reports.push_back(pipeFds[0]);
    }

    // The bots count words from the end of their warm-up; the stand-in's CPU is read over the same span.
    std::this_thread::sleep_for(std::chrono::duration<double>(warmup));
    const double cpuBefore = Loadgen::CpuSeconds(server).value_or(0);
    std::printf("measuring for %g s\n", duration);
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::duration<double>(duration));
    const double cpuAfter = Loadgen::CpuSeconds(server).value_or(0);
    long words = 0;
    for (size_t k = 0; k < bots.size(); ++k) {
        char text[64] = {};
        const ssize_t got = read(reports[k], text, sizeof text - 1);
        if (got > 0) words += std::atol(text);
        waitpid(bots[k], nullptr, 0);
    }
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    const double wordsPerSecond = static_cast<double>(words) / duration;
    const double cpuShare = (cpuAfter - cpuBefore) / duration;
    std::printf("clients %d, words/s %.0f, stand-in CPU %.1f%% of a core, per 2,500 words/s %.2f%%\n",
                clients, wordsPerSecond, cpuShare * 100,
                wordsPerSecond > 0 ? cpuShare * 100 * 2500 / wordsPerSecond : 0.0);
    return 0;
}
