// Who may read /health and /metrics: loopback callers always, others only inside the ranges of
// server.json's metricsAllowedAddresses. To anybody else the paths answer exactly like an unknown path.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <netinet/in.h>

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
    for (const Case& c : cases)
        EXPECT_EQ(OpsAddressGate(c.allowed)(c.address), c.admitted)
            << c.address << " with " << c.allowed.size() << " ranges";
    EXPECT_THROW(OpsAddressGate({"10.0.0.0/40"}), std::runtime_error);
}

// An IPv4 address of this machine other than loopback, "" when it has none.
std::string OutsideAddress() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return {};
    std::string found;
    for (ifaddrs* a = list; a && found.empty(); a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
        const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
        if ((ntohl(in->sin_addr.s_addr) >> 24) == 127) continue;
        char text[INET_ADDRSTRLEN];
        if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) found = text;
    }
    freeifaddrs(list);
    return found;
}

class OutsideCaller : public ::testing::Test {
public:
    void SetUp() override {
        address = OutsideAddress();
        if (address.empty()) GTEST_SKIP() << "this machine has no address besides loopback";
    }
    std::unique_ptr<HostedServer> Start(const std::string& settings) {
        return std::make_unique<HostedServer>([&](ServerOptions& o) {
            o.host = address;
            o.runWeb = true;
            std::ofstream(o.dataDir + "/server.json") << settings;
        });
    }
    std::string address;
};

TEST_F(OutsideCaller, SeesAnUnknownPathUnlessItsRangeIsAllowed) {
    auto server = Start("{}");
    for (const std::string& base : {server->host->WebUrl(), server->host->RtcApiUrl()}) {
        SCOPED_TRACE(base);
        const auto unknown = Http("GET", base + "/no-such-path", {}, address);
        ASSERT_NE(unknown.status, 0);
        for (const char* path : {"/metrics", "/health"}) {
            const auto answer = Http("GET", base + path, {}, address);
            EXPECT_EQ(answer.status, unknown.status) << path;
            EXPECT_EQ(answer.text, unknown.text) << path;
        }
    }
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
