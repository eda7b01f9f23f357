/*
 * Starts and stops the Redis server and the realtime nodes that the cluster tests run against, and
 * drives the players connected to them. Redis and the child nodes are forked by one helper and
 * reaped by another, and each owns a temporary folder that its destructor deletes once the process
 * is gone. A node takes its Redis address from a running RedisProcess, so that object has to come
 * first. A Player opens a stream, reads its id from it and then claims its account over HTTP with
 * that id. StartReady takes the opening packets off both streams, which leaves them at the first
 * move.
 */
#include "ClusterFixture.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace BrenvoServer::Testing {

namespace {

// mkdtemp replaces the six X's in place, so the same string is both the pattern and the path
// returned.
std::string TempDir(const char* name) {
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

// Runs `argv` with its standard output on a pipe; answers the pid and the pipe's read end.
std::pair<pid_t, int> Spawn(const std::vector<std::string>& argv) {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe failed");
    // Built before the fork, so that the child allocates nothing: in a process with several
    // threads, another one may have held the allocator's lock at that moment. The pointers borrow
    // from argv, and execv needs the closing null.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        // No PATH search here, so the first argument must be a path. The call returns only on
        // failure.
        execv(args[0], args.data());
        // _exit skips the exit handlers and stdio buffers copied from the test process, which must
        // not run or be written twice.
        _exit(127);
    }
    // While the parent held a write end, its reads would never see end of file after the child
    // exits.
    close(out[1]);
    return {pid, out[0]};
}

// Resets the caller's pid once the child is reaped, so a second call does nothing: a node killed
// by a test is skipped by its destructor. The guard also matters because kill() with 0 or -1
// signals whole groups of processes. The wait has no limit, so `sig` must be one that ends the
// child.
void StopChild(pid_t& pid, int sig) {
    if (pid <= 0) return;
    kill(pid, sig);
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
}

}  // namespace

RedisProcess::RedisProcess() : dir_(TempDir("brenvo-redis")) {
    // The port is picked before redis-server binds it, and another process can take it in between,
    // so each attempt asks for a port again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        port = FreePort();
        auto [pid, out] = Spawn({"/usr/bin/redis-server", "--port", std::to_string(port), "--bind",
                                 "127.0.0.1", "--save", "", "--appendonly", "no", "--dir", dir_,
                                 "--daemonize", "no", "--logfile", dir_ + "/redis.log"});
        pid_ = pid;
        // Ready when it accepts a connection.
        const bool up = WaitFor(
            [&] {
                const int fd = socket(AF_INET, SOCK_STREAM, 0);
                sockaddr_in address{};
                address.sin_family = AF_INET;
                address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                address.sin_port = htons(port);
                const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
                close(fd);
                return ok;
            },
            10000ms);
        // It logs to its file; nothing reads the pipe.
        close(out);
        // A connect alone may have reached another process's listener on that port. waitpid
        // answers 0 only while this child is still running.
        if (up && waitpid(pid_, nullptr, WNOHANG) == 0) return;
        StopChild(pid_, SIGKILL);
    }
    throw std::runtime_error("redis-server did not start (is it installed? ./setup.sh installs it)");
}

RedisProcess::~RedisProcess() {
    if (pid_ > 0) ::kill(pid_, SIGCONT);  // a paused one would never take the SIGTERM
    StopChild(pid_, SIGTERM);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

const std::string& WordsFile() {
    static const std::string file = [] {
        const std::string dir = TempDir("brenvo-cluster-words");
        const std::string path = dir + "/words.json";
        // Each word begins with the last letter of the one before, so the list can be played in
        // this order.
        const nlohmann::json words = {"سلام", "مرد", "دست", "تخت", "تاب", "باران", "نان", "نور", "رود"};
        std::ofstream(path) << words.dump();
        return path;
    }();
    return file;
}

std::unique_ptr<HostedServer> StartNode(const RedisProcess& redis, char node, uint16_t rtcPort,
                                        uint16_t apiPort, const std::function<void(ServerOptions&)>& tune) {
    return std::make_unique<HostedServer>([&](ServerOptions& options) {
        options.redis = redis.Address();
        options.node = node;
        options.rtcPort = rtcPort;
        options.rtcApiPort = apiPort;
        // The limit is per address, and one test opens 40 + 60 = 100 streams without naming an
        // address.
        options.rtcMaxConnectionsPerAddress = 1000;
        options.game.wordsFile = WordsFile();
        options.game.classicTargetScore = TargetScore;
        // A minute is well above the 10 s that Player::Next waits by default, so these timers do
        // not end a match in the middle of a test.
        options.game.queueWaitMs = 60000;
        options.game.readyWaitMs = 60000;
        options.game.classicTurnMs = 60000;
        if (tune) tune(options);
    });
}

ChildNode::ChildNode(const RedisProcess& redis, char node) : dir_(TempDir("brenvo-node")) {
    // The values StartNode sets in milliseconds, here in seconds: 60 for 60000. The temporary
    // stream closes the file before the child is spawned.
    std::ofstream(dir_ + "/game.json") << nlohmann::json{
        {"classicTargetScore", TargetScore},
        {"queueWaitSeconds", 60},
        {"readyWaitSeconds", 60},
        {"classicTurnSeconds", 60}}.dump();
    auto [pid, out] = Spawn({BRENVO_SERVER_BINARY,
                             "--only",
                             "realtime",
                             "--data-dir",
                             dir_,
                             "--redis",
                             redis.Address(),
                             "--node",
                             std::string(1, node),
                             "--rtc-port",
                             "0",
                             "--rtc-api-port",
                             "0",
                             "--udp-port",
                             "0",
                             "--words",
                             WordsFile(),
                             "--keep-alive-ms",
                             std::to_string(KeepAliveMs),
                             "--no-console"});
    pid_ = pid;
    // The announced ports: "rtc-tcp 127.0.0.1:PORT" and "rtc-http http://127.0.0.1:PORT".
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    auto portAfter = [&](const std::string& prefix) -> uint16_t {
        const size_t at = text.find(prefix);
        if (at == std::string::npos) return 0;
        const size_t end = text.find('\n', at);
        if (end == std::string::npos) return 0;
        const std::string line = text.substr(at, end - at);
        return static_cast<uint16_t>(std::stoi(line.substr(line.rfind(':') + 1)));
    };
    while ((!rtcPort || !apiPort) && std::chrono::steady_clock::now() < deadline) {
        pollfd fd{out, POLLIN, 0};
        // The short wait lets the loop check its deadline even when the child prints nothing.
        if (poll(&fd, 1, 200) <= 0) continue;
        char buffer[512];
        const ssize_t n = read(out, buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
        rtcPort = portAfter("rtc-tcp ");
        apiPort = portAfter("rtc-http ");
    }
    close(out);
    // A constructor that throws gets no destructor call, so the child has to be ended here.
    if (!rtcPort || !apiPort) {
        StopChild(pid_, SIGKILL);
        throw std::runtime_error("node " + std::string(1, node) + " did not start: " + text);
    }
}

ChildNode::~ChildNode() {
    StopChild(pid_, SIGTERM);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

namespace {

// SIGSTOP takes effect thread by thread as each is next scheduled: on a busy machine a child goes on
// answering for a few milliseconds after kill() returns. It is stopped once waitpid reports it, which the
// kernel does when its last thread has stopped.
void StopAndWait(pid_t pid) {
    ::kill(pid, SIGSTOP);
    // WUNTRACED makes waitpid report a stop without reaping the child, so its pid stays valid for
    // later signals.
    int status = 0;
    while (waitpid(pid, &status, WUNTRACED) < 0 && errno == EINTR) {
    }
}

}  // namespace

void RedisProcess::Pause() { StopAndWait(pid_); }

void RedisProcess::Resume() { ::kill(pid_, SIGCONT); }

// SIGKILL also ends a frozen process, so no SIGCONT is needed first.
void ChildNode::Kill() { StopChild(pid_, SIGKILL); }

void ChildNode::Freeze() { StopAndWait(pid_); }

Player::Player(uint16_t rtcPort, uint16_t apiPort_, std::string address_, int64_t account_)
    : account(account_) {
    Reconnect(rtcPort, apiPort_, std::move(address_));
}

void Player::Reconnect(uint16_t rtcPort, uint16_t newApiPort, std::string newAddress) {
    stream.reset();
    apiPort = newApiPort;
    address = std::move(newAddress);
    stream = std::make_unique<StreamProbe>(rtcPort, address);
    id = stream->ReadId();
    // Sent from the stream's own address, since a node refuses memory writes for a connection from
    // another one.
    const auto claim = Http("POST", "http://127.0.0.1:" + std::to_string(apiPort) + "/client/addDataOnMemory",
                            nlohmann::json{{"Id", id}, {"Key", "myId"}, {"Value", account}}.dump(), address);
    EXPECT_EQ(claim.Code(), 1) << claim.text;
}

CallAnswer Player::Call(const std::string& module, const std::string& function, const Params& params,
                        uint16_t viaPort) {
    return CallMain("http://127.0.0.1:" + std::to_string(viaPort ? viaPort : apiPort), module, function,
                    params, address);
}

std::optional<nlohmann::json> Player::Next(int issue, std::chrono::milliseconds limit) {
    return stream->NextOfIssue(issue, limit);
}

// The start packet is expected to list `a` before `b`, so pass the player who queued first as `a`.
std::pair<Player*, Player*> StartReady(Player& a, Player& b, const std::string& gameId) {
    EXPECT_TRUE(a.Ready(gameId, b.apiPort).success);
    const auto ready = b.Ready(gameId, a.apiPort);
    EXPECT_TRUE(ready.success) << ready.text;
    nlohmann::json turn;
    for (Player* p : {&a, &b}) {
        const auto start = p->Next(1001);
        EXPECT_TRUE(start) << p->id << " got no start";
        if (start) {
            EXPECT_EQ((*start)["Content"]["players"], (nlohmann::json{a.id, b.id}));
        }
        const auto next = p->Next(1004);
        EXPECT_TRUE(next);
        if (next) turn = (*next)["Content"];
    }
    const std::string current = turn.value("CurrentTurn", "");
    EXPECT_TRUE(current == a.id || current == b.id) << turn.dump();
    return current == a.id ? std::pair{&a, &b} : std::pair{&b, &a};
}

}  // namespace BrenvoServer::Testing
