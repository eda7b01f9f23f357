// Clients that misbehave: garbage on the stream, answers cut off, readers that stop reading, and HTTP
// requests that break off. Each must cost only its own connection.

#include <gtest/gtest.h>
#include <sys/socket.h>

#include "RtcTestSupport.h"

namespace BrenvoServer::Testing {
namespace {

// One row of the table below. Each entry of `writes` goes out as a separate send, `then` is what
// the client does after the last one, and `dropped` is whether the server must end the connection.
// The defaults let a row that names only its bytes mean "send this, do nothing more, expect to be
// dropped".
struct StreamCase {
    const char* name;
    std::vector<std::string> writes;
    enum Then { Nothing, CloseAtOnce, HalfClose } then = Nothing;
    bool dropped = true;
};

// Sixteen passes over 0 to 255, so every byte value turns up, the zero byte included.
std::string Binary() {
    std::string bytes;
    for (int i = 0; i < 4096; ++i) bytes.push_back(static_cast<char>(i % 256));
    return bytes;
}

TEST(StreamRobustness, MisbehavingClientsCostOnlyTheirOwnConnection) {
    // The 2000 ms answer limit stays under the 5000 ms default of WaitClosed and WaitFor, so a
    // client that is dropped only for its silence still goes in time.
    HostedServer server([](ServerOptions& o) {
        o.rtcPingIntervalMs = 50;
        o.rtcPingTimeoutMs = 2000;
    });
    const StreamCase cases[] = {
        {"text garbage", {"hello world"}},
        {"binary garbage", {Binary()}},
        {"a megabyte of garbage", {std::string(1 << 20, 'x')}},
        {"a probe of its own", {"ping"}},
        {"an HTTP request", {"GET / HTTP/1.1\r\nHost: x\r\n\r\n"}},
        {"an answer followed by garbage", {"pong", "pongX"}},
        {"an answer cut off, then gone", {"po"}, StreamCase::CloseAtOnce},
        {"gone without a word", {}, StreamCase::CloseAtOnce},
        {"stops sending", {}, StreamCase::HalfClose},
        {"answers with blanks between", {"pong\r\n", "pong pong\n"}, StreamCase::Nothing, false},
        {"an answer in two pieces", {"po", "ng"}, StreamCase::Nothing, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StreamProbe bad(server.host->RtcPort());
        // The id must be read before the misbehaviour starts, because it is the only handle for
        // asking the server about this connection later.
        const std::string id = bad.ReadId();
        ASSERT_FALSE(id.empty());
        for (const auto& bytes : c.writes) {
            bad.Write(bytes);
            // TCP keeps no message boundaries. The pause makes it likely that the server reads
            // "po" and "ng" separately instead of as one "pong".
            std::this_thread::sleep_for(10ms);
        }
        if (c.then == StreamCase::CloseAtOnce) bad.Close();
        // Only the sending side ends, so the probe can still read and notice the server closing.
        // Its automatic pongs fail quietly from here on.
        if (c.then == StreamCase::HalfClose) ::shutdown(bad.Fd(), SHUT_WR);

        if (c.dropped) {
            // After Close() the probe has no descriptor and WaitClosed would return true at once,
            // proving nothing. For these rows only the server's own view below counts.
            if (c.then != StreamCase::CloseAtOnce) {
                EXPECT_TRUE(bad.WaitClosed());
            }
            EXPECT_TRUE(WaitFor([&] { return !server.Realtime().Services().IsLive(id); }));
        } else {
            // 300 ms covers about six ping intervals, so the odd answers must leave the connection
            // usable for later probes too.
            EXPECT_TRUE(bad.StayFor(300ms));
            EXPECT_TRUE(server.Realtime().Services().IsLive(id));
        }

        // A fresh client after every case shows that the server still accepts, hands out ids and
        // delivers packets.
        StreamProbe good(server.host->RtcPort());
        EXPECT_EQ(good.ReadId().size(), 5u);
        ASSERT_TRUE(
            server.Realtime().Services().Push(good.Id(), Packet(Packet::ServerId, 1000, "still here")));
        const auto packet = good.ReadPacket();
        ASSERT_TRUE(packet);
        EXPECT_EQ((*packet)["Content"], "still here");
    }
}

// A reader that stops reading is dropped, by the queue limit or by the stalled write, and the others go on.
TEST(StreamRobustness, ReaderThatStopsReadingIsDropped) {
    // Each row leaves one limit within reach. The flood is at most 4 * 50 * 60000 = 12,000,000
    // bytes: far over the 262,144 byte queue of the first row, but far under the 1 GiB queue of
    // the second, where the 300 ms limit has to act instead.
    const struct {
        const char* name;
        int pingTimeoutMs;
        size_t queueBytes;
    } cases[] = {
        {"queue limit", 60000, 256 * 1024},
        {"stalled write", 300, size_t(1) << 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HostedServer server([&](ServerOptions& o) {
            // With a minute between pings, a missed pong cannot be what ends the connection during
            // this test.
            o.rtcPingIntervalMs = 60000;
            o.rtcPingTimeoutMs = c.pingTimeoutMs;
            o.rtcWriteQueueBytes = c.queueBytes;
        });
        RegisterTestModule(server.Realtime());
        StreamProbe stuck(server.host->RtcPort());
        StreamProbe fine(server.host->RtcPort());
        const std::string stuckId = stuck.ReadId();
        fine.ReadId();

        // About 12 MB: more than the socket buffers on both sides can hold.
        for (int round = 0; round < 4 && server.Realtime().Services().IsLive(stuckId); ++round) {
            const auto result = Http("POST", server.Url("/microServices/callFunction"),
                                     nlohmann::json{{"MicroServiceName", "test"},
                                                    {"ModuleName", "echo"},
                                                    {"FunctionName", "flood"},
                                                    {"Params",
                                                     {{{"ParameterName", "target"}, {"Value", stuckId}},
                                                      {{"ParameterName", "count"}, {"Value", 50}},
                                                      {{"ParameterName", "size"}, {"Value", 60000}}}}}
                                         .dump());
            ASSERT_EQ(result.Code(), 1);
        }
        EXPECT_TRUE(WaitFor([&] { return !server.Realtime().Services().IsLive(stuckId); }, 10000ms));

        ASSERT_TRUE(server.Realtime().Services().Push(fine.Id(), Packet(Packet::ServerId, 1000, "for you")));
        const auto packet = fine.ReadPacket();
        ASSERT_TRUE(packet);
        EXPECT_EQ((*packet)["Content"], "for you");
        // The stuck probe reads only now. Reading earlier would drain the socket buffers and let
        // the stalled write go on. WaitClosed throws away the backlog until it reaches the end of
        // the stream.
        EXPECT_TRUE(stuck.WaitClosed(10000ms));
    }
}

TEST(HttpRobustness, BrokenRequestsDoNotDisturbTheServer) {
    HostedServer server;
    // Requests that merely stop halfway are ended by the client. The others stay open, and the
    // server has to close them. The last row sends only headers announcing 1,000,000 bytes, never
    // the body itself.
    const struct {
        const char* name;
        std::string bytes;
        bool closeAtOnce;
    } cases[] = {
        {"headers cut off", "POST /client/subscribeChannel HTTP/1.1\r\nHost: x\r\nContent-Le", true},
        {"body cut off",
         "POST /client/subscribeChannel HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n{\"Id\":", true},
        {"garbage", Binary(), false},
        {"huge header", "GET /client/count HTTP/1.1\r\nX: " + std::string(20000, 'h') + "\r\n\r\n", false},
        {"body over the limit",
         "POST /client/addDataOnMemory HTTP/1.1\r\nHost: x\r\nContent-Length: 1000000\r\n\r\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StreamProbe raw(server.host->RtcApiPort());
        // Write returns quietly if the server closes in the middle of a send, so an early refusal
        // of the large rows does not fail the test here.
        raw.Write(c.bytes);
        if (c.closeAtOnce) {
            raw.Close();
        } else {
            EXPECT_TRUE(raw.WaitClosed());
        }
        const auto count = Http("GET", server.Url("/client/count"));
        EXPECT_EQ(count.status, 200);
        EXPECT_EQ(count.Code(), 1);
    }
}

TEST(HttpRobustness, KeepAliveConnectionServesManyRequests) {
    HostedServer server;
    StreamProbe raw(server.host->RtcApiPort());
    const std::string request =
        "GET /getCurrentTime?format=1 HTTP/1.1\r\nHost: x\r\nAccept: application/json\r\n\r\n";
    // All three requests leave in one write, so the server must find the boundaries between them
    // and keep the connection open after each answer.
    raw.Write(request + request + request);
    // StayFor adds to the buffer and removes only a leading "ping", so the answers pile up and are
    // counted afresh on each pass. The count must be exactly 3.
    EXPECT_TRUE(WaitFor([&] {
        raw.StayFor(10ms);
        size_t answers = 0;
        for (size_t at = raw.Buffered().find("HTTP/1.1 200"); at != std::string::npos;
             at = raw.Buffered().find("HTTP/1.1 200", at + 1))
            ++answers;
        return answers == 3;
    }));
}

}  // namespace
}  // namespace BrenvoServer::Testing
