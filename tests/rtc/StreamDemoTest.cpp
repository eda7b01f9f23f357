// Two headless clients of object streaming through the real server's UDP relay: this process runs one
// demo session, brenvo-stream-demo runs the other. Each moves its ball along the demo path; the datagrams
// must have the fixed text, each copy must trail its sender by no more than two ticks, and the copy of the
// client that leaves must go.

#include <cstdio>
#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>

#include "RtcFixture.h"
#include "engine/Paths.h"
#include "rtc/Plugins/Streaming/ObserverMovement.h"
#include "tools/streamdemo/DemoPath.h"
#include "tools/streamdemo/DemoSession.h"

namespace RtcTest {
namespace {

// The tool in a child process; its standard output is collected on a thread until it exits.
class DemoProcess {
public:
    explicit DemoProcess(const std::string& args, const std::string& errFile) {
        pipe_ = popen((std::string(BRENVO_STREAM_DEMO_BINARY) + " " + args + " 2>" + errFile).c_str(), "r");
        if (!pipe_) return;
        reader_ = std::thread([this] {
            char buffer[1024];
            size_t n;
            while ((n = fread(buffer, 1, sizeof buffer, pipe_)) > 0) {
                std::lock_guard lock(mutex_);
                out_.append(buffer, n);
            }
            const int status = pclose(pipe_);
            std::lock_guard lock(mutex_);
            exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            done_ = true;
        });
    }
    ~DemoProcess() {
        if (reader_.joinable()) reader_.join();
    }
    bool Done() {
        std::lock_guard lock(mutex_);
        return done_;
    }
    std::string Output() {
        std::lock_guard lock(mutex_);
        return out_;
    }
    int ExitCode() {
        std::lock_guard lock(mutex_);
        return exitCode_;
    }

private:
    FILE* pipe_ = nullptr;
    std::thread reader_;
    std::mutex mutex_;
    std::string out_;
    int exitCode_ = -1;
    bool done_ = false;
};

struct Kind {
    const char* stream;
    int dim;
    // The entry keys of one datagram, in order.
    std::vector<std::string> keys;
};

const Kind kKinds[] = {
    {"transform", 2, {"01", "03", "02", "13"}},
    {"transform", 3, {"01", "02", "03", "13"}},
    {"body", 2, {"01", "02", "04", "13"}},
    {"body", 3, {"01", "02", "03", "06", "05", "15", "10", "11", "12", "07", "08", "09", "04", "13"}},
};

std::vector<std::string> Lines(const std::string& text, const std::string& prefix) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0) out.push_back(line.substr(prefix.size()));
    return out;
}

// The value text each key carries: numbers are "0", whole, or with three decimals.
std::regex ValuePattern(const std::string& key, int dim, bool body) {
    const std::string n = R"(-?(0|[1-9][0-9]*)(\.[0-9]{3})?)";
    const std::string v2 = n + "," + n, v3 = v2 + "," + n;
    if (key == "01" || key == "04") return std::regex(dim == 2 ? v2 : v3);
    if (key == "03") return std::regex(dim == 2 && !body ? v2 : v3);
    if (key == "02") return std::regex(v3 + "," + n);
    if (key == "05" || key == "06" || key == "15") return std::regex(n);
    if (key == "13") return std::regex("[0-9]{13}");
    return std::regex("[01]");  // the lock keys
}

float Median(std::vector<float> v) {
    if (v.empty()) return 1e9f;
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

class StreamDemoTest : public RtcFixture, public ::testing::WithParamInterface<Kind> {};

TEST_P(StreamDemoTest, TwoClientsSeeEachOthersBallThroughTheRelay) {
    const Kind& kind = GetParam();
    const bool body = std::string(kind.stream) == "body";
    HostedServer server;
    std::ifstream scene(std::string(BRENVO_SOURCE_ASSETS_DIR) + "/scenes/StreamDemo.json");
    std::stringstream sceneText;
    sceneText << scene.rdbuf();
    assets.Write("scenes/StreamDemo.json", sceneText.str());

    StreamDemo::DemoOptions options;
    options.rtcPort = server.host->RtcPort();
    options.rtcApiPort = server.host->RtcApiPort();
    options.udpPort = server.host->UdpPort();
    options.channel = "strm1";
    options.body = body;
    options.space = kind.dim == 3;
    options.printDatagrams = 5;
    std::ostringstream mine;
    StreamDemo::DemoSession session(*runtime, options, mine);
    session.Start();

    const std::string args = "--rtc-port " + std::to_string(options.rtcPort) + " --rtc-api-port " +
                             std::to_string(options.rtcApiPort) + " --udp-port " +
                             std::to_string(options.udpPort) + " --channel strm1 --stream " + kind.stream +
                             " --dim " + std::to_string(kind.dim) + " --seconds 5";
    DemoProcess other(args, data.File("demo-stderr.txt"));

    // Frames on the real clock until the other client has gone and its copy with it.
    const auto deadline = std::chrono::steady_clock::now() + 40s;
    auto last = std::chrono::steady_clock::now();
    auto removed = [&] { return mine.str().find(" removed") != std::string::npos; };
    while (!(other.Done() && removed()) && std::chrono::steady_clock::now() < deadline) {
        const auto now = std::chrono::steady_clock::now();
        session.Frame(std::chrono::duration<float>(now - last).count());
        last = now;
        std::this_thread::sleep_for(5ms);
    }
    const std::string theirs = other.Output();
    ASSERT_TRUE(other.Done()) << theirs;
    std::ifstream err(data.File("demo-stderr.txt"));
    std::stringstream errText;
    errText << err.rdbuf();
    ASSERT_EQ(other.ExitCode(), 0) << errText.str();

    // Who is who.
    const auto theirId = Lines(theirs, "id ");
    ASSERT_FALSE(theirId.empty()) << theirs;
    const std::string them = theirId[0].substr(0, 5);
    const std::string me = session.Id();

    // The datagram text: header, the keys in order, the value forms.
    const auto datagrams = Lines(mine.str(), "datagram ");
    ASSERT_FALSE(datagrams.empty()) << mine.str();
    const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                            BrenvoRtc::BrenvoRtcConnection::Instance()->ServerTime()->time_since_epoch())
                            .count();
    for (const std::string& text : datagrams) {
        SCOPED_TRACE(text);
        EXPECT_EQ(text.substr(0, 14), them + "strm101" + std::to_string(kind.dim - 2) + (body ? "1" : "0"));
        std::vector<std::string> keys;
        std::istringstream entries(text.substr(14));
        for (std::string entry; std::getline(entries, entry, '/');) {
            ASSERT_GE(entry.size(), 3u);
            keys.push_back(entry.substr(0, 2));
            EXPECT_TRUE(std::regex_match(entry.substr(2), ValuePattern(keys.back(), kind.dim, body)))
                << entry;
            if (keys.back() == "13") {
                EXPECT_NEAR(static_cast<double>(std::stoll(entry.substr(2))), static_cast<double>(now),
                            60000);
            }
        }
        EXPECT_EQ(keys, kind.keys);
    }

    // Each copy trails its sender by at most two ticks (0.1 s) of the path, plus, for bodies, the half unit
    // that a copy may stray before it is placed again. Medians, so one late frame does not decide.
    const float speed = static_cast<float>(2 * StreamDemo::DemoPath::Pi * StreamDemo::DemoPath::Radius /
                                           StreamDemo::DemoPath::PeriodSeconds);
    const float bound = speed * 0.1f + (body ? BrenvoRtc::Streaming::ObserverMovement::SnapDistance : 0.0f);
    std::vector<float> errors, delays;
    for (const std::string& line : Lines(mine.str(), "copy " + them + " error ")) {
        float error = 0, delay = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "%f delay %f ms", &error, &delay), 2) << line;
        errors.push_back(error);
        delays.push_back(delay);
    }
    ASSERT_GE(errors.size(), 2u) << mine.str();
    EXPECT_LT(Median(errors), bound) << mine.str();
    EXPECT_LT(Median(delays), 100) << mine.str();

    const auto summary = Lines(theirs, "summary: reports ");
    ASSERT_EQ(summary.size(), 1u) << theirs;
    int reports = 0;
    float theirError = 0, theirDelay = 0;
    ASSERT_EQ(std::sscanf(summary[0].c_str(), "%d error %f delay %f ms", &reports, &theirError, &theirDelay),
              3);
    EXPECT_GE(reports, 2) << theirs;
    EXPECT_LT(theirError, bound) << theirs;
    EXPECT_LT(theirDelay, 100) << theirs;
    EXPECT_NE(theirs.find("copy " + me + " made"), std::string::npos) << theirs;

    // The client that left took its copy with it.
    EXPECT_NE(mine.str().find("copy " + them + " made"), std::string::npos);
    EXPECT_NE(mine.str().find("copy " + them + " removed"), std::string::npos);
    EXPECT_TRUE(runtime->FindAllByName("RemoteObserver#" + them + "/1").empty());
}

INSTANTIATE_TEST_SUITE_P(Kinds, StreamDemoTest, ::testing::ValuesIn(kKinds), [](const auto& info) {
    return std::string(info.param.stream) + std::to_string(info.param.dim) + "D";
});

}  // namespace
}  // namespace RtcTest
