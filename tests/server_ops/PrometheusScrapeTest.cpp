// A real Prometheus (Debian's package) scrapes the brenvo-server binary: both run as child processes on
// free loopback ports, Prometheus with a throw-away configuration and storage, and its query API must
// report the target up and the stream connection a client holds open.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "../server_realtime/RtcTestSupport.h"
#include "../server_web/TestServer.h"

namespace BrenvoServer::Testing {
namespace {

namespace fs = std::filesystem;

// A child process with its standard output (and error) in files; stopped with SIGTERM, then SIGKILL.
class Child {
public:
    Child(const std::vector<std::string>& argv, const fs::path& out, const fs::path& err) {
        pid_ = fork();
        if (pid_ == 0) {
            std::vector<char*> args;
            for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr)) _exit(126);
            execvp(args[0], args.data());
            _exit(127);
        }
    }
    ~Child() { Stop(); }
    // The exit status, or -1 when it had to be killed.
    int Stop() {
        if (pid_ <= 0) return status_;
        kill(pid_, SIGTERM);
        for (int i = 0; i < 200; ++i) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = 0;
                return status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = 0;
        return status_ = -1;
    }
    bool Running() {
        if (pid_ <= 0) return false;
        int status = 0;
        return waitpid(pid_, &status, WNOHANG) == 0;
    }

private:
    pid_t pid_ = -1;
    int status_ = -1;
};

std::string Read(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The text after "KEY " on the line that starts with it, "" until it is written.
std::string Announced(const fs::path& out, const std::string& key) {
    std::istringstream lines(Read(out));
    std::string line;
    while (std::getline(lines, line))
        if (line.rfind(key + " ", 0) == 0) return line.substr(key.size() + 1);
    return {};
}

// The value of the first series a PromQL query gives, "" when it gives none.
std::string QueryValue(const std::string& api, const std::string& query) {
    const auto answer = Http("GET", api + "/api/v1/query?query=" + UrlEncode(query));
    if (answer.status != 200 || !answer.json.is_object()) return {};
    const auto& result = answer.json["data"]["result"];
    if (!result.is_array() || result.empty()) return {};
    return result[0]["value"][1].get<std::string>();
}

bool HasPrometheus() { return std::system("prometheus --version >/dev/null 2>&1") == 0; }

// One brenvo-server process on free ports, in a data folder of its own.
struct Node {
    Node(const fs::path& dir, const std::vector<std::string>& extra)
        : dir(dir), process(Arguments(dir, extra), dir / "out.txt", dir / "err.txt") {}
    static std::vector<std::string> Arguments(const fs::path& dir, const std::vector<std::string>& extra) {
        fs::create_directories(dir);
        BrenvoTest::UseTestDatabase(dir.string());
        std::vector<std::string> args{
            BRENVO_SERVER_BINARY, "--data-dir", dir.string(), "--web-port", "0",           "--rtc-port", "0",
            "--rtc-api-port",     "0",          "--udp-port", "0",          "--no-console"};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }
    // What the listener line "KEY ..." says, waiting for it (bounded).
    std::string Listener(const std::string& key) {
        std::string value;
        WaitFor([&] { return !(value = Announced(dir / "out.txt", key)).empty(); }, 60s);
        return value;
    }
    std::string Errors() const { return Read(dir / "err.txt"); }

    fs::path dir;
    Child process;
};

std::string HostAndPort(const std::string& url) { return url.substr(url.find("//") + 2); }

class PrometheusScrape : public ::testing::Test {
public:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "brenvo-prometheus-XXXXXX").string();
        ASSERT_TRUE(mkdtemp(pattern.data()));
        dir = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    fs::path dir;
};

// Two nodes: one runs both services, the other the realtime server alone. Prometheus scrapes the web
// port of the first and the realtime HTTP port of the second.
TEST_F(PrometheusScrape, SeesBothNodesUpAndTheStreamConnectionOnItsNode) {
    ASSERT_TRUE(HasPrometheus()) << "Debian's prometheus package is missing (./setup.sh installs it)";
    Node both(dir / "both", {});
    Node realtime(dir / "realtime", {"--only", "realtime"});
    const std::string bothTarget = HostAndPort(both.Listener("web"));
    const std::string realtimeTarget = HostAndPort(realtime.Listener("rtc-http"));
    const std::string stream = realtime.Listener("rtc-tcp");
    ASSERT_FALSE(bothTarget.empty()) << both.Errors();
    ASSERT_FALSE(realtimeTarget.empty()) << realtime.Errors();
    ASSERT_FALSE(stream.empty()) << realtime.Errors();
    const auto streamPort = static_cast<uint16_t>(std::stoi(stream.substr(stream.rfind(':') + 1)));

    const uint16_t promPort = FreePort();
    ASSERT_NE(promPort, 0);
    std::ofstream(dir / "prometheus.yml")
        << "global:\n  scrape_interval: 1s\n  scrape_timeout: 1s\n"
        << "scrape_configs:\n  - job_name: brenvo\n    static_configs:\n"
        << "      - targets: ['" << bothTarget << "', '" << realtimeTarget << "']\n";
    const std::string api = "http://127.0.0.1:" + std::to_string(promPort);
    Child prometheus({"prometheus", "--config.file=" + (dir / "prometheus.yml").string(),
                      "--storage.tsdb.path=" + (dir / "tsdb").string(),
                      "--web.listen-address=127.0.0.1:" + std::to_string(promPort), "--log.level=warn"},
                     dir / "prometheus.out", dir / "prometheus.err");

    StreamProbe client(streamPort);
    ASSERT_FALSE(client.ReadId().empty());
    // Until Prometheus has scraped both nodes since the client connected; the client answers the
    // server's keep-alive probes meanwhile. The scrapes themselves are counted under their route from
    // the second one on.
    std::string up, connections, onItsNode, services, scrapes;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline) {
        up = QueryValue(api, R"(count(up{job="brenvo"} == 1))");
        connections = QueryValue(api, R"(sum(brenvo_stream_connections{job="brenvo"}))");
        onItsNode = QueryValue(api, "brenvo_stream_connections{instance=\"" + realtimeTarget + "\"}");
        services = QueryValue(api, R"(sum(brenvo_node_service{job="brenvo"}))");
        scrapes = QueryValue(api, "brenvo_http_requests_total{instance=\"" + realtimeTarget +
                                      "\",service=\"realtime\",route=\"/metrics\",status=\"2xx\"}");
        if (up == "2" && connections == "1" && onItsNode == "1" && services == "3" && !scrapes.empty()) break;
        if (!prometheus.Running()) break;
        client.StayFor(500ms);
    }
    EXPECT_EQ(up, "2") << Read(dir / "prometheus.err");
    EXPECT_EQ(connections, "1");
    EXPECT_EQ(onItsNode, "1");
    EXPECT_EQ(services, "3") << "web and realtime on one node, realtime on the other";
    EXPECT_NE(scrapes, "");

    client.Close();
    EXPECT_EQ(prometheus.Stop(), 0) << Read(dir / "prometheus.err");
    EXPECT_EQ(both.process.Stop(), 0) << both.Errors();
    EXPECT_EQ(realtime.process.Stop(), 0) << realtime.Errors();
}

}  // namespace
}  // namespace BrenvoServer::Testing
