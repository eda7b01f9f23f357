// A server that stops ends every connection it holds at once: the stream clients and the keep-alive
// connections of both HTTP listeners see their end, instead of waiting on a peer that never answers.

#include <gtest/gtest.h>

#include <fstream>

#include "RtcTestSupport.h"

namespace BrenvoServer::Testing {
namespace {

TEST(StoppedServer, EndsTheStreamsAndTheKeepAliveConnectionsItHolds) {
    HostedServer server([](ServerOptions& o) {
        o.runWeb = true;
        o.rtcPingTimeoutMs = 600000;
        // No connection ends by a time-out of its own while the test looks.
        std::ofstream(o.dataDir + "/server.json")
            << R"({"httpHeaderTimeoutMs": 600000, "httpIdleTimeoutMs": 600000})";
    });
    ServerHost& host = *server.host;
    StreamProbe stream(host.RtcPort());
    ASSERT_FALSE(stream.ReadId().empty());
    RawClient rtcHttp(host.RtcApiPort()), web(host.WebPort()), silent(host.WebPort());
    // Each HTTP listener has answered once and keeps the connection for the next request.
    rtcHttp.Send("/client/count");
    EXPECT_NE(rtcHttp.Body(), "");
    web.Send("/health");
    EXPECT_NE(web.Body(), "");

    host.Stop();
    // Stop returns with every connection closed: the ends are on their way to the clients already.
    EXPECT_TRUE(stream.WaitClosed()) << "the stream";
    EXPECT_TRUE(rtcHttp.WaitClosed()) << "the realtime server's HTTP connection";
    EXPECT_TRUE(web.WaitClosed()) << "the web service's HTTP connection";
    EXPECT_TRUE(silent.WaitClosed()) << "a connection that sent nothing yet";
}

}  // namespace
}  // namespace BrenvoServer::Testing
