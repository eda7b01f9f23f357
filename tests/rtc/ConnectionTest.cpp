// The realtime connection: the id handshake, keep-alive, how the stream ends, packet routing, framing over
// a real socket, bad input, and the UDP stream protocol.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "RtcFixture.h"
#include "rtc/Errors.h"

namespace RtcTest {
namespace {

using BrenvoRTC::Models::PacketModel;

// The packet by which the server hands out an id: sender "server", issue 2, the id as content. The
// id is pasted in without escaping, so it must not contain quotes or backslashes. The <eof> mark
// ends the packet.
std::string IdPacket(const std::string& id) {
    return R"({"Id":"server","Channel":null,"Issue":2,"Content":")" + id + R"("}<eof>)";
}

// Adds to the fixture a scripted peer in place of the real server, which lets a test choose the
// exact bytes and the moment they are sent.
class ConnectionTest : public RtcFixture {
protected:
    // Connects to a raw peer that plays the server; records the application packets.
    BrenvoRtc::BrenvoRtcConnection& ConnectToPeer(RawPeer& peer) {
        auto& connection = Connection(peer.Port());
        connection.OnGetPacket.AddListener([this](const PacketModel& packet) { packets.push_back(packet); });
        // Accept can come after the connect has finished, because the system completes the TCP
        // handshake for a listening socket on its own.
        Await(connection.ConnectAsync());
        EXPECT_TRUE(peer.Accept());
        return connection;
    }
    std::vector<PacketModel> packets;
};

TEST_F(ConnectionTest, IdArrivesWithTheServersFirstPacketAndIsKeptUntilTheNextOne) {
    HostedServer server;
    auto& connection = ConnectionTo(server);
    Await(connection.ConnectAsync());
    EXPECT_TRUE(connection.IsConnected());
    // An open stream is not yet a finished handshake: the id is empty and the connected event has
    // not fired until the id packet is handled during Pump.
    EXPECT_FALSE(connection.Id());
    EXPECT_EQ(connectedEvents, 0);
    ASSERT_TRUE(Pump([&] { return connectedEvents == 1; }));
    ASSERT_TRUE(connection.Id());
    const std::string first = *connection.Id();
    EXPECT_EQ(first.size(), 5u);

    try {
        Await(connection.ConnectAsync());
        // Reached only if the second connect did not throw. The failed attempt must also leave the
        // first stream open, as checked after the catch.
        ADD_FAILURE() << "connected twice";
    } catch (const BrenvoRtc::InvalidOperationError& e) {
        EXPECT_STREQ(e.what(), "you are already connected to server.");
    }
    EXPECT_TRUE(connection.IsConnected());

    connection.CloseConnection();
    EXPECT_FALSE(connection.IsConnected());
    Await(connection.ConnectAsync());
    EXPECT_EQ(connection.Id(), first);  // until the new id packet comes
    ASSERT_TRUE(Pump([&] { return connectedEvents == 2; }));
    EXPECT_NE(connection.Id(), first);
    // Pumped rather than checked at once, since the server may need a moment to notice that the
    // first stream has closed.
    EXPECT_TRUE(Pump([&] { return server.Realtime().ConnectionCount() == 1; }));
}

TEST_F(ConnectionTest, OneInstancePerProcess) {
    auto* first = BrenvoRtc::BrenvoRtcConnection::CreateConnection();
    EXPECT_EQ(first->gameObject()->name(), "[BrenvoRtc]");
    try {
        BrenvoRtc::BrenvoRtcConnection::CreateConnection();
        ADD_FAILURE() << "made a second instance";
    } catch (const BrenvoRtc::InvalidOperationError& e) {
        EXPECT_STREQ(e.what(), "BrenvoRtcConnection class was created. Get Instance and use it.");
    }
    // Unlike CreateConnection, this returns the existing instance instead of throwing.
    EXPECT_EQ(BrenvoRtc::BrenvoRtcConnection::GetOrCreateConnection(), first);
    EXPECT_EQ(BrenvoRtc::BrenvoRtcConnection::Instance(), first);
}

TEST_F(ConnectionTest, AnswersKeepAliveProbesSoTheServerKeepsTheClient) {
    HostedServer server([](BrenvoServer::ServerOptions& o) {
        o.rtcPingIntervalMs = 100;
        o.rtcPingTimeoutMs = 600;
    });
    auto& connection = ConnectionTo(server);
    int disconnects = 0;
    connection.OnDisconnectedFromServer.AddListener([&] { ++disconnects; });
    ASSERT_TRUE(ConnectWithId(connection));
    // Long enough for about 15 probes and for the 600 ms timeout to pass more than twice, so a
    // client that left probes unanswered would have been dropped.
    PumpFor(1500ms);
    EXPECT_TRUE(connection.IsConnected());
    EXPECT_EQ(disconnects, 0);
    EXPECT_EQ(server.Realtime().ConnectionCount(), 1u);
}

// The network drops everything, with no FIN and no RST: the client takes the silence for a lost stream
// (its silence limit), and the server finds the same from its unanswered probe (its ping time-out).
TEST_F(ConnectionTest, AHalfOpenStreamIsNoticedByBothEnds) {
    HostedServer server([](BrenvoServer::ServerOptions& o) {
        o.rtcPingIntervalMs = 100;
        o.rtcPingTimeoutMs = 1000;
    });
    SilentRelay relay(server.host->RtcPort());
    auto& connection = Connection(relay.Port(), server.host->RtcApiPort(), server.host->UdpPort());
    connection.silenceLimit = 1500ms;
    int disconnects = 0;
    connection.OnDisconnectedFromServer.AddListener([&] { ++disconnects; });
    ASSERT_TRUE(ConnectWithId(connection));
    // Through the relay the probes keep both ends content for longer than either end's limit.
    PumpFor(2000ms);
    ASSERT_EQ(disconnects, 0);
    ASSERT_EQ(server.Realtime().ConnectionCount(), 1u);

    relay.Cut();
    const auto cut = std::chrono::steady_clock::now();
    // The limits below only give up on a test that would hang; each end's own mechanism decides.
    ASSERT_TRUE(Pump([&] { return disconnects > 0; }, 20s)) << "the client never noticed";
    const auto clientNoticed = std::chrono::steady_clock::now();
    EXPECT_FALSE(connection.IsConnected());
    ASSERT_TRUE(Pump([&] { return server.Realtime().ConnectionCount() == 0; }, 20s))
        << "the server never noticed";
    const auto serverNoticed = std::chrono::steady_clock::now();
    EXPECT_EQ(disconnects, 1);
    const auto ms = [&](auto t) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(t - cut).count();
    };
    std::cerr << "after the cut: the client noticed in " << ms(clientNoticed)
              << " ms (silence limit 1500), the "
              << "server by " << ms(serverNoticed) << " ms (ping every 100, time-out 1000)" << std::endl;
}

TEST_F(ConnectionTest, ServerEndingTheStreamRaisesTheEventOnceAndALocalCloseNone) {
    {
        HostedServer server;
        auto& connection = ConnectionTo(server);
        int disconnects = 0;
        connection.OnDisconnectedFromServer.AddListener([&] { ++disconnects; });
        ASSERT_TRUE(ConnectWithId(connection));
        connection.CloseConnection();
        connection.CloseConnection();  // nothing left to close
        // Keeps running queued steps for a while, so that an event raised late by the local close
        // would still be counted.
        PumpFor(300ms);
        EXPECT_EQ(disconnects, 0);

        ASSERT_TRUE(ConnectWithId(connection));
        // Stop() alone leaves the accepted sockets open until the host goes; ending the host closes them.
        server.host.reset();
        EXPECT_TRUE(Pump([&] { return disconnects > 0; }));
        // The wait above ends at the first event; this extra time would reveal a second one.
        PumpFor(200ms);
        EXPECT_EQ(disconnects, 1);
        EXPECT_FALSE(connection.IsConnected());
    }
}

TEST_F(ConnectionTest, RoutesLibraryIssuesToTheirEventsAndTheRestToOnGetPacket) {
    RawPeer peer;
    auto& connection = ConnectToPeer(peer);
    std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> joined, left;
    // Both values are optional, and the channel comes from the packet's content: the second packet
    // below has the number 7 there, so its channel arrives empty.
    connection.OnNewSubscriber.AddListener(
        [&](const auto& id, const auto& channel) { joined.emplace_back(id, channel); });
    connection.OnSubscriberLeave.AddListener(
        [&](const auto& id, const auto& channel) { left.emplace_back(id, channel); });

    peer.Send(IdPacket("ab12c"));
    ASSERT_TRUE(Pump([&] { return connectedEvents == 1; }));
    EXPECT_EQ(connection.Id(), "ab12c");
    peer.Send(
        R"({"Id":"zz9zz","Channel":"room1","Issue":3,"Content":"room1"}<eof>{"Id":"zz9zz","Issue":4,"Content":7}<eof>)"
        R"({"Id":"server","Issue":1000,"Content":"match1"}<eof>{"Issue":0}<eof>{"Issue":1}<eof>)");
    // Of the five packets, issues 3 and 4 go to the subscriber events, and 1000, 0 and 1 reach
    // OnGetPacket. The last one sent is among those three, so once they are in, the earlier two
    // have been handled as well.
    ASSERT_TRUE(Pump([&] { return packets.size() == 3; }));
    ASSERT_EQ(joined.size(), 1u);
    EXPECT_EQ(joined[0].first, "zz9zz");
    EXPECT_EQ(joined[0].second, "room1");
    ASSERT_EQ(left.size(), 1u);
    EXPECT_FALSE(left[0].second);  // a content that is not text
    EXPECT_EQ(packets[0].Issue, 1000);
    EXPECT_EQ(packets[0].Content.AsString(), "match1");
    EXPECT_EQ(packets[1].Issue, 0);
    EXPECT_EQ(packets[2].Issue, 1);
}

TEST_F(ConnectionTest, AnIdPacketMustComeFromTheServer) {
    RawPeer peer;
    auto& connection = ConnectToPeer(peer);
    // Refused: the later packet of the same chunk is lost with it.
    peer.Send(R"({"Id":"Server","Issue":2,"Content":"evil1"}<eof>{"Issue":1000,"Content":"lost"}<eof>)");
    ASSERT_TRUE(Pump([&] { return log.Contains("Getting id from another source."); }));
    EXPECT_FALSE(connection.Id());
    EXPECT_EQ(connectedEvents, 0);
    EXPECT_TRUE(packets.empty());

    // The right sender but a content that is not text: the handshake counts as done and the event
    // fires, yet the id stays empty.
    peer.Send(R"({"Id":"server","Issue":2,"Content":12345}<eof>)");
    ASSERT_TRUE(Pump([&] { return connectedEvents == 1; }));
    EXPECT_FALSE(connection.Id());
}

TEST_F(ConnectionTest, FramingOverTheSocket) {
    RawPeer peer;
    auto& connection = ConnectToPeer(peer);
    peer.Send(IdPacket("ab12c"));
    ASSERT_TRUE(Pump([&] { return connectedEvents == 1; }));

    // A Persian packet cut inside a letter arrives whole.
    const std::string persian = R"({"id":"ab12c","issue":1000,"content":"سلام دنیا"})";
    // The two bytes are the UTF-8 form of the letter lam. Adding 1 to their position cuts between
    // them, so the first part ends in half a letter.
    const size_t cut = persian.find("\xD9\x84") + 1;
    peer.Send(persian.substr(0, cut));
    // Waits until the first half has been read, so the probe that follows cannot arrive in the
    // same chunk as packet text.
    ASSERT_TRUE(Pump([&] { return connection.ReceivedPacketAsString() == persian.substr(0, cut); }));
    // A probe in the middle of a packet is answered and leaves the pending text alone.
    peer.Send("ping");
    // Gives the probe time to be read alone before the rest of the packet follows it.
    PumpFor(300ms);
    EXPECT_EQ(peer.Read(2000ms, "pong"), "pong");
    EXPECT_EQ(connection.ReceivedPacketAsString(), persian.substr(0, cut));
    peer.Send(persian.substr(cut) + "<eof>");
    ASSERT_TRUE(Pump([&] { return packets.size() == 1; }));
    EXPECT_EQ(packets[0].Content.AsString(), "سلام دنیا");
    // This packet's keys are in lower case, unlike those of the others, and are understood all the
    // same.
    EXPECT_EQ(packets[0].Id, "ab12c");

    // A probe that shares its chunk with packet text is text: that packet is lost, the stream goes on.
    peer.Send(R"(ping{"Issue":1000,"Content":"x"}<eof>)");
    ASSERT_TRUE(Pump([&] { return log.Contains("can't serialize packet."); }));
    peer.Send(R"({"Issue":1000,"Content":"after"}<eof>)");
    ASSERT_TRUE(Pump([&] { return packets.size() == 2; }));
    EXPECT_EQ(packets[1].Content.AsString(), "after");
    EXPECT_TRUE(connection.IsConnected());
}

TEST_F(ConnectionTest, SurvivesTextThatIsNotJsonHugePacketsAndFloods) {
    RawPeer peer;
    auto& connection = ConnectToPeer(peer);
    peer.Send(IdPacket("ab12c") + "\x01\xFF garbage<eof>[1,2]<eof>{\"Issue\":<eof>" + std::string(2000, '[') +
              "<eof>");
    // Four pieces fail: stray bytes, an array where an object is needed, an object cut short, and
    // 2000 nested brackets. Each is dropped separately and the stream stays usable.
    ASSERT_TRUE(Pump([&] { return log.Count("can't serialize packet.") == 4; }));

    // 8 MiB, far more than one read delivers, so the packet has to be put together from many
    // chunks; hence the longer wait below.
    const std::string big(8u << 20, 'x');
    peer.Send(R"({"Issue":1000,"Content":")" + big + R"("}<eof>)");
    ASSERT_TRUE(Pump([&] { return packets.size() == 1; }, 20000ms));
    EXPECT_EQ(packets[0].Content.AsString().size(), big.size());

    std::string flood;
    constexpr int count = 20000;
    for (int i = 0; i < count; ++i) flood += R"({"Issue":1001,"Content":)" + std::to_string(i) + "}<eof>";
    peer.Send(flood);
    // The big packet is still at index 0, so there are count + 1 packets in all, and number i is
    // expected at index i + 1. This checks order as well as completeness.
    ASSERT_TRUE(Pump([&] { return packets.size() == count + 1; }, 20000ms));
    for (int i = 0; i < count; ++i) ASSERT_EQ(packets[static_cast<size_t>(i) + 1].Content.AsInt64(), i);
    EXPECT_TRUE(connection.IsConnected());
    // The final <eof> ended the last packet, so no partial text may remain.
    EXPECT_TRUE(connection.ReceivedPacketAsString().empty());
}

TEST_F(ConnectionTest, DestroyedWhileTheStreamPoursInItDropsWhatWasStillOnTheWay) {
    RawPeer peer;
    ConnectToPeer(peer);
    peer.Send(IdPacket("ab12c"));
    ASSERT_TRUE(Pump([&] { return connectedEvents == 1; }));

    // The peer keeps writing on its own thread while the connection is destroyed under the I/O thread.
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        const std::string packet = R"({"Issue":1001,"Content":1}<eof>)";
        // An exception leaving a thread's function would end the whole program, so a failed send
        // is caught here and simply ends the loop.
        try {
            while (!stop) peer.Send(packet);
        } catch (const std::exception&) {
            // the stream was closed under the writer
        }
    });
    // More than 50 packets show that the stream is in full flow, so reads and queued steps are
    // likely to be pending when the object is destroyed.
    ASSERT_TRUE(Pump([&] { return packets.size() > 50; }, 10000ms));
    runtime->Destroy(BrenvoRtc::BrenvoRtcConnection::Instance()->gameObject());
    EXPECT_EQ(BrenvoRtc::BrenvoRtcConnection::Instance(), nullptr);
    // Taken right after the destruction: whatever was queued before it must not add to this count
    // while the loop is pumped.
    const size_t seen = packets.size();
    PumpFor(100ms);
    EXPECT_EQ(packets.size(), seen) << "a step posted for the destroyed connection ran";
    stop = true;
    writer.join();  // a send blocked on a full buffer ends when the closed client resets the stream

    // The next connection hears only its own stream.
    RawPeer next;
    // Makes a new connection whose listener appends to the same vector, so its packets are counted
    // on from seen.
    ConnectToPeer(next);
    next.Send(IdPacket("zz99z") + R"({"Issue":1001,"Content":2}<eof>)");
    ASSERT_TRUE(Pump([&] { return packets.size() > seen; }));
    // The wait above stops at the first new packet; this gives leftovers of the old stream a
    // chance to show up before the exact count.
    PumpFor(50ms);
    ASSERT_EQ(packets.size(), seen + 1);
    EXPECT_EQ(packets.back().Content.AsInt64(), 2);
    EXPECT_EQ(BrenvoRtc::BrenvoRtcConnection::Instance()->Id(), "zz99z");
}

TEST_F(ConnectionTest, WhatAClosedStreamStillHadOnTheWayNeverReachesTheNextStream) {
    RawPeer first;
    auto& connection = ConnectToPeer(first);
    first.Send(IdPacket("aaaaa"));
    ASSERT_TRUE(Pump([&] { return connectedEvents == 1; }));
    int disconnected = 0;
    connection.OnDisconnectedFromServer.AddListener([&] { ++disconnected; });

    // A packet and the end of the stream are read and queued for the main thread, which has not run
    // them when the application closes this stream and opens another (whose transport may well take the
    // freed one's place in memory).
    first.Send(R"({"Issue":1001,"Content":1}<eof>)");
    first.CloseClient();
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    // Sleeps instead of calling Pump on purpose. The end of the stream is noticed without the main
    // thread, while the packet and the disconnect event stay queued, which is the state this test
    // needs.
    while (connection.IsConnected() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    ASSERT_FALSE(connection.IsConnected());
    connection.CloseConnection();

    RawPeer second;
    // The same connection object is reused with a new port, so its listeners are still attached
    // and would hear anything left over from the first stream.
    connection.port = second.Port();
    Await(connection.ConnectAsync());
    ASSERT_TRUE(second.Accept());
    second.Send(IdPacket("bbbbb"));
    ASSERT_TRUE(Pump([&] { return connectedEvents == 2; }));
    // Runs whatever is still queued, so that the checks below would catch a late packet or
    // disconnect event.
    PumpFor(50ms);
    EXPECT_TRUE(connection.IsConnected());
    EXPECT_EQ(connection.Id(), "bbbbb");
    EXPECT_EQ(disconnected, 0);
    EXPECT_TRUE(packets.empty());
}

TEST_F(ConnectionTest, StreamProtocolSendsAndReceivesDatagrams) {
    // ConnectAsync is not called in this test: the datagram stream works without the TCP one, so
    // the port given here is never used.
    auto& connection = Connection(1);
    try {
        connection.WriteOnStreamProtocol({'x'});
        ADD_FAILURE() << "wrote without a stream";
    } catch (const BrenvoRtc::InvalidOperationError& e) {
        EXPECT_STREQ(e.what(), "you have not any connection to stream protocol");
    }
    EXPECT_THROW(Await(connection.WriteOnStreamProtocolAsync({'x'})), BrenvoRtc::InvalidOperationError);

    // A plain UDP socket plays the server's side of the stream.
    const int udp = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(udp, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // The port was left at 0 for bind, which makes the system pick a free one; getsockname then
    // tells which.
    socklen_t len = sizeof addr;
    ::getsockname(udp, reinterpret_cast<sockaddr*>(&addr), &len);
    connection.streamProtocolPort = ntohs(addr.sin_port);

    std::vector<std::vector<uint8_t>> received;
    connection.OnStreamProtocolReceivedData.AddListener(
        [&](const std::vector<uint8_t>& bytes) { received.push_back(bytes); });
    connection.ConnectToStreamProtocol();
    EXPECT_TRUE(connection.IsConnectedStreamServer());
    // A second connect on an open stream is refused with an exception and leaves the first usable,
    // as the writes below show.
    EXPECT_THROW(connection.ConnectToStreamProtocol(), BrenvoRtc::InvalidOperationError);

    connection.WriteOnStreamProtocol({'a', 'b', 'c'});
    Await(connection.WriteOnStreamProtocolAsync({'d'}));
    char buffer[64];
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    // UDP keeps message boundaries, so the two writes arrive as separate datagrams of 3 and 1
    // bytes, not as one of 4. The sender's address is kept because the reply has to go to the port
    // the client was given.
    ASSERT_EQ(::recvfrom(udp, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength), 3);
    EXPECT_EQ(std::string(buffer, 3), "abc");
    ASSERT_EQ(::recv(udp, buffer, sizeof buffer, 0), 1);

    ::sendto(udp, "hello", 5, 0, reinterpret_cast<sockaddr*>(&from), fromLength);
    // The listener runs during Pump, so the vector is filled on the thread that reads it.
    ASSERT_TRUE(Pump([&] { return received.size() == 1; }));
    EXPECT_EQ(std::string(received[0].begin(), received[0].end()), "hello");

    connection.CloseStreamProtocol();
    EXPECT_FALSE(connection.IsConnectedStreamServer());
    ::close(udp);
}

}  // namespace
}  // namespace RtcTest
