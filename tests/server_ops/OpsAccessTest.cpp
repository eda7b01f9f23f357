// Who may read /health and /metrics: loopback callers always, others only inside the ranges of
// server.json's metricsAllowedAddresses. To anybody else the paths answer exactly like an unknown path.

#include <gtest/gtest.h>

#include <fstream>

#include "../server_realtime/RtcTestSupport.h"
#include "server/host/NodeOps.h"

namespace BrenvoServer::Testing {
namespace {

TEST(OpsAddressGate, LoopbackAlwaysOthersOnlyInTheirRanges) {
    struct Case {
        std::vector<std::string> allowed;
        std::string address;
        bool admitted;
    };
    const std::vector<std::string> ranges = {"10.0.0.0/8", "2001:db8::/32", "192.0.2.7"};
    const Case cases[] = {
        {{}, "127.0.0.1", true},
        {{}, "127.1.2.3", true},
        {{}, "::1", true},
        {{}, "::ffff:127.0.0.1", true},
        {{}, "10.1.2.3", false},
        {{}, "::", false},
        {{}, "0.0.0.0", false},
        {{}, "", false},
        {{}, "not an address", false},
        {ranges, "10.255.0.1", true},
        {ranges, "::ffff:10.0.0.9", true},
        {ranges, "11.0.0.1", false},
        {ranges, "2001:db8:1::5", true},
        {ranges, "2001:db9::5", false},
        {ranges, "192.0.2.7", true},
        {ranges, "192.0.2.8", false},
        {ranges, "127.0.0.1", true},
    };
    // Taken from the default options, so the loopback rows check the ranges a server has when
    // nobody sets them.
    const std::vector<std::string> localRanges = ServerOptions().opsLocalRanges;
    for (const Case& c : cases)
        EXPECT_EQ(OpsAddressGate(c.allowed, localRanges)(c.address), c.admitted)
            << c.address << " with " << c.allowed.size() << " ranges";
    // An IPv4 prefix has at most 32 bits. A bad range throws when the gate is built, before any
    // address is asked about.
    EXPECT_THROW(OpsAddressGate({"10.0.0.0/40"}, {}), std::runtime_error);
}

// A caller from outside, played by a second loopback address: the servers are told that only
// 127.0.0.1 is local, so 127.0.0.2 reaches them as any other machine's address would.
class OutsideCaller : public ::testing::Test {
public:
    std::unique_ptr<HostedServer> Start(const std::string& settings) {
        return std::make_unique<HostedServer>([&](ServerOptions& o) {
            o.runWeb = true;
            o.opsLocalRanges = {"127.0.0.1/32"};
            // Written while the options are being set up, so that the file is in the data folder
            // before the server starts.
            std::ofstream(o.dataDir + "/server.json") << settings;
        });
    }
    const std::string address = "127.0.0.2";
};

TEST_F(OutsideCaller, SeesAnUnknownPathUnlessItsRangeIsAllowed) {
    auto server = Start("{}");
    for (const std::string& base : {server->host->WebUrl(), server->host->RtcApiUrl()}) {
        SCOPED_TRACE(base);
        const auto unknown = Http("GET", base + "/no-such-path", {}, address);
        // Without an answer the comparisons below would prove nothing, since two failed requests
        // look alike.
        ASSERT_NE(unknown.status, 0);
        for (const char* path : {"/metrics", "/health"}) {
            const auto answer = Http("GET", base + path, {}, address);
            EXPECT_EQ(answer.status, unknown.status) << path;
            EXPECT_EQ(answer.text, unknown.text) << path;
            EXPECT_EQ(Http("GET", base + path).status, 200) << path << " from 127.0.0.1";
        }
    }
    // Stops the first server before the second starts. The assignment alone would build the new
    // one while the old one was still running.
    server.reset();
    server = Start(R"({"metricsAllowedAddresses": [")" + address + R"(/32"]})");
    for (const std::string& base : {server->host->WebUrl(), server->host->RtcApiUrl()}) {
        SCOPED_TRACE(base);
        const auto metrics = Http("GET", base + "/metrics", {}, address);
        EXPECT_EQ(metrics.status, 200);
        EXPECT_NE(metrics.text.find("# TYPE brenvo_stream_connections gauge"), std::string::npos);
        EXPECT_EQ(Http("GET", base + "/health", {}, address).status, 200);
    }
}

}  // namespace
}  // namespace BrenvoServer::Testing
