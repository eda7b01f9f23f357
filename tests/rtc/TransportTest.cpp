// The TCP transport on its own: connect waits, chunks as read, and how the connection ends.
#include <atomic>
#include <system_error>

#include "RtcFixture.h"
#include "rtc/Errors.h"
#include "rtc/Protocols/CreateRtcConnection.h"
#include "rtc/Protocols/TcpProtocol.h"

namespace RtcTest {
namespace {

using BrenvoRtc::Enums::RtcConnectionTypes;
using BrenvoRtc::Protocols::CreateRtcConnection;
using Clock = std::chrono::steady_clock;

class TransportTest : public RtcFixture {};

TEST_F(TransportTest, RefusedConnectFailsAtOnceAndSilentHostAfterTheWait) {
    // Nothing listens on this port, so loopback refuses the connection right away. The 500 ms
    // bound sets this failure apart from the wait of about a second that a silent host costs.
    auto refused = CreateRtcConnection::CreateConnection(RtcConnectionTypes::Tcp, "127.0.0.1", ClosedPort());
    bool raised = false;
    // Both connections share this flag, and the check at the end covers them together: a failed
    // connect must not raise the connected callback.
    refused->SetOnConnectedToServer([&] { raised = true; });
    auto start = Clock::now();
    EXPECT_THROW(Await(refused->ConnectAsync()), std::system_error);
    EXPECT_LT(Clock::now() - start, 500ms);
    EXPECT_FALSE(refused->IsConnected());

    SilentPort silent;
    auto unanswered =
        CreateRtcConnection::CreateConnection(RtcConnectionTypes::Tcp, "127.0.0.1", silent.Port());
    unanswered->SetOnConnectedToServer([&] { raised = true; });
    start = Clock::now();
    try {
        Await(unanswered->ConnectAsync());
        ADD_FAILURE() << "connected to a port that never answers";
    } catch (const BrenvoRtc::TimeoutError& e) {
        EXPECT_STREQ(e.what(), "Timeout to connect to host.");
    }
    const auto waited = Clock::now() - start;
    // The lower bound proves that the wait really ran, with a little slack for timer rounding; the
    // upper one is loose so that a busy machine does not fail the test.
    EXPECT_GE(waited, 950ms);
    EXPECT_LT(waited, 3000ms);
    EXPECT_FALSE(unanswered->IsConnected());
    EXPECT_FALSE(raised);
}

TEST_F(TransportTest, DeliversChunksAsReadAndReportsALocalCloseOnce) {
    RawPeer peer;
    BrenvoRtc::Protocols::TcpProtocol transport("127.0.0.1", peer.Port());
    // The counters are atomic because the callbacks may run on another thread while the test polls
    // them.
    std::atomic<int> connected{0}, disconnected{0};
    std::atomic<size_t> chunkSize{0};
    std::thread::id connectedOn;
    transport.SetOnConnectedToServer([&] {
        connectedOn = std::this_thread::get_id();
        ++connected;
    });
    transport.SetOnDisconnectedFromServer([&] { ++disconnected; });
    transport.SetOnReceiveData(
        [&](std::shared_ptr<BrenvoRTC::Clients::RtcClient> client, std::vector<uint8_t> bytes) {
            // The client's buffer is the whole read buffer, larger than what arrived, while the
            // bytes passed along must be cut to the three that were read.
            EXPECT_GT(client->Buffer().size(), 3u);
            chunkSize = bytes.size();
        });
    Await(transport.ConnectAsync());
    ASSERT_TRUE(peer.Accept());
    EXPECT_TRUE(transport.IsConnected());
    EXPECT_EQ(connected, 1);
    // The connected callback has to run on the thread that awaits the connect, before the wait
    // returns.
    EXPECT_EQ(connectedOn, std::this_thread::get_id());

    try {
        Await(transport.ConnectAsync());
        ADD_FAILURE() << "a second connect went through";
    } catch (const BrenvoRtc::InvalidOperationError& e) {
        EXPECT_STREQ(e.what(), "you are already connected to server.");
    }
    // There is no <eof> marker here, so the chunk must be delivered as it was read, without
    // waiting for the end of a message.
    peer.Send("abc");
    EXPECT_TRUE(Pump([&] { return chunkSize == 3; }));

    transport.CloseConnection();
    EXPECT_FALSE(transport.IsConnected());
    // The extra time lets a second report surface, for instance one from the read that the close
    // ended; the count must still be one.
    PumpFor(200ms);
    EXPECT_EQ(disconnected, 1);
    try {
        transport.CloseConnection();
        ADD_FAILURE() << "closed twice";
    } catch (const BrenvoRtc::InvalidOperationError& e) {
        EXPECT_STREQ(e.what(), "you're client have not any connection.");
    }
}

TEST_F(TransportTest, ServerClosingTheStreamIsReportedOnce) {
    RawPeer peer;
    BrenvoRtc::Protocols::TcpProtocol transport("127.0.0.1", peer.Port());
    std::atomic<int> disconnected{0};
    transport.SetOnDisconnectedFromServer([&] { ++disconnected; });
    Await(transport.ConnectAsync());
    ASSERT_TRUE(peer.Accept());
    peer.CloseClient();
    // Waits for at least one report and only then checks for exactly one, after a pause in which a
    // duplicate would show up.
    EXPECT_TRUE(Pump([&] { return disconnected > 0; }));
    PumpFor(200ms);
    EXPECT_EQ(disconnected, 1);
    EXPECT_FALSE(transport.IsConnected());
}

TEST_F(TransportTest, OnlyTcpHasATransport) {
    // Creating a transport does not await a connect, so port 1 needs no listener.
    EXPECT_NO_THROW(CreateRtcConnection::CreateConnection(RtcConnectionTypes::Tcp, "127.0.0.1", 1));
    EXPECT_THROW(CreateRtcConnection::CreateConnection(RtcConnectionTypes::Udp, "127.0.0.1", 1),
                 BrenvoRtc::InvalidEnumArgumentError);
    EXPECT_THROW(CreateRtcConnection::CreateConnection(RtcConnectionTypes::Websocket, "127.0.0.1", 1),
                 BrenvoRtc::InvalidEnumArgumentError);
}

}  // namespace
}  // namespace RtcTest
