// Two crowds against a real brenvo-server (a child process of the release build, pinned to two CPUs),
// each with a baseline measured in the same run:
//
//   members  a 2,000-member channel whose members each hold memory, and other clients writing and reading
//            their own memory. Their latency and the server's RSS with no channel requests, then while 64
//            callers from addresses with no connection ask for the channel's members at once, again and
//            again, then while 64 members do the same. Once at the defaults (the answer cap refuses the
//            big channel), once with members' memory small enough for the answer to pass the cap, once
//            with the cap raised past the big channel's answer.
//   logins   300 concurrent wrong-password logins to one account from 300 addresses while its owner logs
//            in from the address and device it logged in from before, and then from a fresh one; how
//            many tries the owner needed, and another player's profile reads against a baseline.
//
// Traffic goes only to 127.0.0.1, from addresses of 127.0.0.0/8 (Linux answers all of them on loopback).
//
// Usage: brenvo_crowd_bench [--only members|logins] [--server-cpus 0,1] [--seconds N]
//                           [--member-bytes N [--answer-cap BYTES]]   (one members run of these alone)

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "LoopbackHttp.h"

namespace {

using namespace BrenvoBench;
using nlohmann::json;

// 127.B.C.D for the `index`th client of a crowd: `block` keeps crowds apart.
std::string CrowdAddress(int block, int index) {
    return "127." + std::to_string(block) + "." + std::to_string(index / 250) + "." +
           std::to_string(index % 250 + 1);
}

// --- the server ----------------------------------------------------------------------------------

// brenvo-server over a fresh folder with `settings` in its server.json, on free ports, pinned to `cpus`
// ("0,1"; empty: not pinned). Stopped with SIGTERM at destruction.
class ServerProcess {
public:
    ServerProcess(const json& settings, const std::string& cpus, const std::vector<std::string>& extra) {
        dir_ = std::filesystem::temp_directory_path() /
               ("brenvo-crowd-" + std::to_string(getpid()) + "-" + std::to_string(++serial_));
        std::filesystem::create_directories(dir_);
        std::ofstream(dir_ / "server.json") << settings.dump();
        std::vector<std::string> args{BRENVO_SERVER_BINARY, "--data-dir", dir_.string(),
                                      "--keep-alive-ms",    "600000",     "--no-console"};
        for (const char* port : {"--web-port", "--rtc-port", "--rtc-api-port", "--udp-port"})
            args.insert(args.end(), {port, "0"});  // free ones, announced on standard output
        args.insert(args.end(), extra.begin(), extra.end());
        const std::string out = (dir_ / "out.txt").string(), err = (dir_ / "err.txt").string();
        pid_ = fork();
        if (pid_ == 0) {
            const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(o, 1);
            dup2(e, 2);
            if (!cpus.empty()) {
                cpu_set_t set;
                CPU_ZERO(&set);
                std::stringstream list(cpus);
                for (std::string cpu; std::getline(list, cpu, ',');) CPU_SET(std::stoi(cpu), &set);
                sched_setaffinity(0, sizeof set, &set);
            }
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        const auto deadline = Clock::now() + 60s;
        while (Clock::now() < deadline && !(web || (rtc && rtcApi))) {
            std::this_thread::sleep_for(50ms);
            std::ifstream announced(out);
            for (std::string line; std::getline(announced, line);) {
                const auto port = [&] {
                    return static_cast<uint16_t>(std::atoi(line.c_str() + line.rfind(':') + 1));
                };
                if (line.rfind("web http://", 0) == 0) web = port();
                if (line.rfind("rtc-tcp ", 0) == 0) rtc = port();
                if (line.rfind("rtc-http http://", 0) == 0) rtcApi = port();
            }
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) break;
        }
    }
    ~ServerProcess() {
        ::kill(pid_, SIGTERM);
        const auto deadline = Clock::now() + 20s;
        while (waitpid(pid_, nullptr, WNOHANG) == 0) {
            if (Clock::now() > deadline) {
                ::kill(pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
                break;
            }
            std::this_thread::sleep_for(20ms);
        }
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    bool Started(bool needsWeb, bool needsRealtime) const {
        return (web || !needsWeb) && (!needsRealtime || (rtc && rtcApi));
    }
    size_t RssKiB() const { return BrenvoBench::RssKiB(std::to_string(pid_)); }

    uint16_t web = 0, rtc = 0, rtcApi = 0;

private:
    static inline int serial_ = 0;
    pid_t pid_ = -1;
    std::filesystem::path dir_;
};

// The server's highest RSS while it runs.
class RssPeak {
public:
    explicit RssPeak(const ServerProcess& server)
        : thread_([this, &server] {
              while (!stop_) {
                  peak_ = std::max(peak_.load(), server.RssKiB());
                  std::this_thread::sleep_for(20ms);
              }
          }) {}
    size_t Stop() {
        stop_ = true;
        thread_.join();
        return peak_;
    }

private:
    std::atomic<bool> stop_{false};
    std::atomic<size_t> peak_{0};
    std::thread thread_;
};

// The realtime answer's "Code" (its text starts with it), or -100 for no answer.
int RealtimeCode(const Timed& answer) {
    const std::string_view prefix = "{\"Code\":";
    if (answer.body.compare(0, prefix.size(), prefix) != 0) return -100;
    return std::atoi(answer.body.c_str() + prefix.size());
}

// --- members -------------------------------------------------------------------------------------

// Stream connections whose pushes (every subscription tells the channel's members) are read and thrown
// away, as a client does.
class Streams {
public:
    explicit Streams(uint16_t port) : port_(port), epoll_(epoll_create1(EPOLL_CLOEXEC)) {
        drain_ = std::thread([this] {
            epoll_event events[256];
            char sink[65536];
            while (!stop_) {
                const int n = epoll_wait(epoll_, events, 256, 50);
                for (int i = 0; i < n; ++i)
                    while (::recv(events[i].data.fd, sink, sizeof sink, MSG_DONTWAIT) > 0) {
                    }
            }
        });
    }
    ~Streams() {
        stop_ = true;
        drain_.join();
        for (int fd : fds_) ::close(fd);
        ::close(epoll_);
    }
    // A connection from `from`; its id ("" when it got none).
    std::string Open(const std::string& from) {
        const int fd = Connect(port_, from.c_str(), true);
        if (fd < 0) return {};
        const std::string first =
            ReadSome(fd, 10000ms, [](const std::string& s) { return s.find("<eof>") != std::string::npos; });
        const auto packet = json::parse(first.substr(0, first.find("<eof>")), nullptr, false);
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = fd;
        epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev);
        std::lock_guard lock(mutex_);
        fds_.push_back(fd);
        return packet.is_object() ? packet.value("Content", "") : "";
    }

private:
    const uint16_t port_;
    const int epoll_;
    std::atomic<bool> stop_{false};
    std::thread drain_;
    std::mutex mutex_;
    std::vector<int> fds_;
};

// Runs `work(i)` for i in [0, count) on `threads` threads.
void Parallel(int count, int threads, const std::function<void(int)>& work) {
    std::atomic<int> next{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            for (int i; (i = next++) < count;) work(i);
        });
    for (auto& t : pool) t.join();
}

// Other clients, each from an address of its own with a stream, writing a value to its memory and
// reading it back, paced, until stopped; every call's time.
class OrdinaryClients {
public:
    OrdinaryClients(Streams& streams, uint16_t apiPort, int count) : apiPort_(apiPort) {
        for (int i = 0; i < count; ++i) {
            addresses_.push_back("127.0.0." + std::to_string(2 + i));
            ids_.push_back(streams.Open(addresses_.back()));
        }
    }
    // Their calls for `length`.
    std::vector<Timed> Measure(std::chrono::milliseconds length) {
        std::vector<std::vector<Timed>> each(ids_.size());
        std::vector<std::thread> threads;
        const auto end = Clock::now() + length;
        for (size_t c = 0; c < ids_.size(); ++c)
            threads.emplace_back([&, c] {
                const char* from = addresses_[c].c_str();
                for (int n = 0; Clock::now() < end; ++n) {
                    const json write{{"Id", ids_[c]}, {"Key", "score"}, {"Value", n}};
                    each[c].push_back(Request(apiPort_, from, "POST", "/client/addDataOnMemory", write.dump(),
                                              {}, 10000ms));
                    each[c].push_back(Request(apiPort_, from, "GET",
                                              "/client/readClientMemory?id=" + ids_[c] + "&key=score", {}, {},
                                              10000ms));
                    std::this_thread::sleep_for(10ms);
                }
            });
        for (auto& t : threads) t.join();
        std::vector<Timed> all;
        for (auto& e : each) all.insert(all.end(), e.begin(), e.end());
        return all;
    }

private:
    const uint16_t apiPort_;
    std::vector<std::string> addresses_, ids_;
};

struct AskFigures {
    int answered = 0, refused = 0, denied = 0, other = 0;
    double megabytes = 0;
    Figures timing;
};

// `callers` threads, each from `addressOf(i)`, asking for the channel's members until `end`.
AskFigures Ask(uint16_t apiPort, int callers, const std::function<std::string(int)>& addressOf,
               Clock::time_point end) {
    std::mutex mutex;
    std::vector<Timed> all;
    AskFigures out;
    std::vector<std::thread> threads;
    for (int i = 0; i < callers; ++i)
        threads.emplace_back([&, i] {
            const std::string from = addressOf(i);
            std::vector<Timed> mine;
            AskFigures counts;
            while (Clock::now() < end) {
                auto answer = Request(apiPort, from.c_str(), "GET",
                                      "/client/getChannelMembers?channelName=room", {}, {}, 30000ms);
                const int code = RealtimeCode(answer);
                (code == 1    ? counts.answered
                 : code == 0  ? counts.refused
                 : code == -3 ? counts.denied
                              : counts.other)++;
                counts.megabytes += static_cast<double>(answer.body.size()) / 1e6;
                answer.body.clear();
                answer.status = 200;  // a refusal is an answer here: its time is what counts
                mine.push_back(std::move(answer));
            }
            std::lock_guard lock(mutex);
            all.insert(all.end(), mine.begin(), mine.end());
            out.answered += counts.answered;
            out.refused += counts.refused;
            out.denied += counts.denied;
            out.other += counts.other;
            out.megabytes += counts.megabytes;
        });
    for (auto& t : threads) t.join();
    out.timing = Summarise(std::move(all));
    return out;
}

void PrintAsk(const char* who, const AskFigures& f) {
    std::printf(
        "    %s: answered %d (%.1f MB in all), refused past the cap %d, refused as not a member %d, "
        "other %d\n",
        who, f.answered, f.megabytes, f.refused, f.denied, f.other);
    Print("  their own requests", f.timing);
}

struct MembersRun {
    int memoryBytes;    // each member's value
    int64_t answerCap;  // rtcChannelAnswerBytes; 0: the default
};

// `callers` members each sending `each` requests for the channel's members on connections of their own
// and reading nothing until `end`: the answers wait in the server. The server's RSS peak meanwhile.
size_t UnreadAnswers(const ServerProcess& server, int callers, int each, Clock::time_point end) {
    RssPeak peak(server);
    std::vector<int> fds;
    const std::string request =
        "GET /client/getChannelMembers?channelName=room HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n";
    for (int i = 0; i < callers * each; ++i) {
        const int fd = ConnectWithin(server.rtcApi, CrowdAddress(1, i % callers).c_str(), 2000ms);
        if (fd < 0) continue;
        const int small = 4096;  // the answer stays in the server rather than in this socket
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        (void)!::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        fds.push_back(fd);
    }
    std::this_thread::sleep_until(end);
    const size_t rss = peak.Stop();
    for (int fd : fds) ::close(fd);
    return rss;
}

void MembersBench(const std::string& cpus, int seconds, const std::vector<MembersRun>& runs) {
    constexpr int members = 2000, askers = 64, ordinary = 8;
    for (const auto& run : runs) {
        json settings = {{"maxRtcConnectionsPerAddress", 4096}};
        if (run.answerCap) settings["rtcChannelAnswerBytes"] = run.answerCap;
        ServerProcess server(settings, cpus, {"--only", "realtime"});
        std::printf("members: %d members with a %d-byte value each (an answer of ~%.1f MB), answer cap %s\n",
                    members, run.memoryBytes, members * (run.memoryBytes + 60) / 1e6,
                    run.answerCap ? (std::to_string(run.answerCap >> 20) + " MiB").c_str() : "the default");
        if (!server.Started(false, true)) {
            std::printf("  the server did not start\n");
            continue;
        }
        Streams streams(server.rtc);
        std::atomic<int> ready{0};
        const std::string value(static_cast<size_t>(run.memoryBytes), 'm');
        Parallel(members, 16, [&](int i) {
            const std::string from = CrowdAddress(1, i);
            const std::string id = streams.Open(from);
            const json write{{"Id", id}, {"Key", "profile"}, {"Value", value}};
            const json join{{"Id", id}, {"ChannelName", "room"}};
            const bool wrote =
                RealtimeCode(Request(server.rtcApi, from.c_str(), "POST", "/client/addDataOnMemory",
                                     write.dump(), {}, 10000ms)) == 1;
            const bool joined =
                RealtimeCode(Request(server.rtcApi, from.c_str(), "POST", "/client/subscribeChannel",
                                     join.dump(), {}, 10000ms)) == 1;
            ready += wrote && joined;
        });
        OrdinaryClients others(streams, server.rtcApi, ordinary);
        std::this_thread::sleep_for(2s);  // the subscriptions' pushes are read
        const size_t idle = server.RssKiB();
        std::printf("  %d of %d members hold their value and joined; server RSS idle %.1f MiB\n",
                    ready.load(), members, static_cast<double>(idle) / 1024);

        RssPeak quietPeak(server);
        const Figures quiet = Summarise(others.Measure(std::chrono::seconds(seconds)));
        const size_t quietRss = quietPeak.Stop();
        Print("other clients, no channel requests", quiet);

        auto loaded = [&](const char* who, const std::function<std::string(int)>& addressOf) {
            RssPeak peak(server);
            const auto end = Clock::now() + std::chrono::seconds(seconds);
            AskFigures asked;
            std::thread askThread([&] { asked = Ask(server.rtcApi, askers, addressOf, end); });
            const Figures during = Summarise(others.Measure(std::chrono::seconds(seconds)));
            askThread.join();
            const size_t rss = peak.Stop();
            PrintAsk(who, asked);
            Print("other clients meanwhile", during);
            std::printf(
                "    other clients' p99 %.2f ms (goal < 20), %.2f× the quiet run; server RSS peak %.1f "
                "MiB, %.2f× idle (goal < 2), quiet run's peak %.2f× idle\n",
                during.p99, during.p99 / std::max(quiet.p99, 0.001), static_cast<double>(rss) / 1024,
                static_cast<double>(rss) / static_cast<double>(std::max<size_t>(idle, 1)),
                static_cast<double>(quietRss) / static_cast<double>(std::max<size_t>(idle, 1)));
        };
        // The refusals first: memory the big answers took is not all given back to the system after them.
        loaded("64 callers with no connection asking", [](int i) { return CrowdAddress(2, i); });
        loaded("64 members asking", [](int i) { return CrowdAddress(1, i); });
        const size_t before = server.RssKiB();
        const size_t unread = UnreadAnswers(server, askers, 2, Clock::now() + std::chrono::seconds(seconds));
        std::printf(
            "    64 members with 2 requests each, reading nothing for %d s: server RSS peak %.1f MiB, "
            "%.2f× what it was before them\n",
            seconds, static_cast<double>(unread) / 1024,
            static_cast<double>(unread) / static_cast<double>(std::max<size_t>(before, 1)));
    }
}

// --- logins --------------------------------------------------------------------------------------

std::string LoginBody(const std::string& name, const std::string& password) {
    return json{{"UserName", name}, {"Password", Md5Hex(password)}}.dump();
}

// The owner's logins from `from` with `device`, a second apart, until one succeeds or `most` were made:
// the tries it took (0: none succeeded) and what each answered.
std::pair<int, std::string> OwnerLogsIn(uint16_t port, const char* from, const std::string& device,
                                        int most) {
    std::string statuses;
    for (int tries = 1; tries <= most; ++tries) {
        const auto r = Request(port, from, "POST", "/api/Users/Login", LoginBody("owner", "owner-password"),
                               {"deviceId: " + device}, 10000ms);
        if (!statuses.empty()) statuses += ' ';
        statuses += std::to_string(r.status);
        if (r.status == 200) return {tries, statuses};
        std::this_thread::sleep_for(1s);
    }
    return {0, statuses};
}

void LoginsBench(const std::string& cpus, int seconds) {
    constexpr int guessers = 300;
    std::printf("logins: %d concurrent wrong-password logins to one account from %d addresses\n", guessers,
                guessers);
    ServerProcess server(json::object(), cpus, {"--only", "web"});
    if (!server.Started(true, false)) {
        std::printf("  the server did not start\n");
        return;
    }
    const uint16_t port = server.web;
    Request(port, "127.0.0.1", "POST", "/api/Users/SignUp", LoginBody("owner", "owner-password"), {},
            10000ms);
    Request(port, "127.0.0.2", "POST", "/api/Users/SignUp", LoginBody("reader", "reader-password"), {},
            10000ms);
    const auto before = OwnerLogsIn(port, "127.0.0.1", "owner-phone", 1);
    const auto reader = Request(port, "127.0.0.2", "POST", "/api/Users/Login",
                                LoginBody("reader", "reader-password"), {"deviceId: reader"}, 10000ms);
    const std::string token = json::parse(reader.body, nullptr, false).value("token", "");
    if (before.first != 1 || token.empty()) {
        std::printf("  the accounts could not log in (%s, %d)\n", before.second.c_str(), reader.status);
        return;
    }
    auto profileReads = [&](std::chrono::milliseconds length) {
        std::vector<Timed> reads;
        const auto end = Clock::now() + length;
        while (Clock::now() < end) {
            reads.push_back(Request(port, "127.0.0.2", "GET", "/api/Users/Info", {},
                                    {"Authorization: Bearer " + token}, 10000ms));
            std::this_thread::sleep_for(5ms);
        }
        return Summarise(std::move(reads));
    };
    const Figures quiet = profileReads(std::chrono::seconds(seconds));

    std::atomic<bool> stop{false};
    std::atomic<int> answered{0}, heard{0}, held{0}, busy{0}, let{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < guessers; ++i)
        threads.emplace_back([&, i] {
            const std::string from = CrowdAddress(3, i);
            const std::string body = LoginBody("owner", "guess" + std::to_string(i));
            const std::string device = "deviceId: guesser" + std::to_string(i);
            while (!stop) {
                const auto r =
                    Request(port, from.c_str(), "POST", "/api/Users/Login", body, {device}, 10000ms);
                ++answered;
                heard += r.status == 401;
                held += r.status == 429;
                busy += r.status == 503;
                let += r.status == 200;
            }
        });
    // The owner logs in again and again through the guessing: as it starts (the hashing lane full), while
    // the account is held, and as the hold runs out (the first is 15 s) and the guessers are heard again.
    Figures during;
    std::thread reads([&] { during = profileReads(std::chrono::seconds(seconds + 30)); });
    std::string knownTries;
    int most = 0, never = 0;
    for (const auto end = Clock::now() + 30s; Clock::now() < end; std::this_thread::sleep_for(2s)) {
        const auto known = OwnerLogsIn(port, "127.0.0.1", "owner-phone", 10);
        knownTries += (knownTries.empty() ? "" : ", ") + known.second;
        most = std::max(most, known.first);
        never += known.first == 0;
    }
    const auto fresh = OwnerLogsIn(port, "127.0.0.9", "owner-laptop", 5);
    reads.join();
    stop = true;
    for (auto& t : threads) t.join();

    std::printf(
        "    the owner from the address and device it logged in from before, over 30 s: most tries %d "
        "(goal within 3), %d times not in after 10 (answers %s)\n",
        most, never, knownTries.c_str());
    std::printf("    the owner from a fresh address and device: %s (answers %s)\n",
                fresh.first ? ("in at try " + std::to_string(fresh.first)).c_str() : "not in after 5 tries",
                fresh.second.c_str());
    std::printf(
        "    guesses answered %d: checked against the password (401) %d, held (429) %d, busy (503) %d, "
        "let in %d\n",
        answered.load(), heard.load(), held.load(), busy.load(), let.load());
    Print("profile reads, no guessing", quiet);
    Print("profile reads, under the guessing", during);
    std::printf("    profile reads' p99 %.2f ms under the guessing (goal < 50), %.2f× the quiet run\n",
                during.p99, during.p99 / std::max(quiet.p99, 0.001));
}

}  // namespace

int main(int argc, char** argv) {
    std::string only, cpus = "0,1";
    int seconds = 6;
    // Each member's value and the answer cap (0: the default).
    std::vector<MembersRun> runs{{8000, 0}, {400, 0}, {8000, int64_t{32} << 20}};
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--member-bytes") == 0) runs = {{std::atoi(argv[i + 1]), 0}};
        if (std::strcmp(argv[i], "--answer-cap") == 0 && runs.size() == 1)
            runs[0].answerCap = std::atoll(argv[i + 1]);
        if (std::strcmp(argv[i], "--only") == 0) only = argv[i + 1];
        if (std::strcmp(argv[i], "--server-cpus") == 0) cpus = argv[i + 1];
        if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::max(1, std::atoi(argv[i + 1]));
    }
    signal(SIGPIPE, SIG_IGN);
    RaiseDescriptorLimit();
    std::printf("server pinned to CPUs %s\n", cpus.empty() ? "(none)" : cpus.c_str());
    if (only.empty() || only == "members") MembersBench(cpus, seconds, runs);
    if (only.empty() || only == "logins") LoginsBench(cpus, seconds);
    return 0;
}
