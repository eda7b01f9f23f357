// The ping label and object streaming: set-up errors, the datagram text, and one tick over a real socket.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "RtcFixture.h"
#include "engine/Math.h"
#include "rtc/Errors.h"
#include "rtc/Plugins/Ping/BrenvoServerPing.h"
#include "rtc/Plugins/Streaming/GameStreamer.h"
#include "rtc/Plugins/Streaming/ObserverPacket.h"

namespace RtcTest {
namespace {

using namespace BrenvoRtc::Streaming;

class PluginsTest : public RtcFixture {};

// The lookup goes by object name: under another name the ping can't be attached, and once the name
// is restored it can. Asking again must return the same object, which is why addresses are
// compared.
TEST_F(PluginsTest, PingNeedsTheConnectionObjectAndMeasuresNothingOnLoopback) {
    auto& connection = Connection(1);
    connection.gameObject()->SetName("elsewhere");
    try {
        BrenvoRtc::AddressPingExtension::PingToAddress(connection);
        // Reached only if nothing was thrown. The try block stands in for EXPECT_THROW because the
        // message text is checked too.
        ADD_FAILURE() << "attached without the object";
    } catch (const BrenvoRtc::NullReferenceError& e) {
        EXPECT_STREQ(e.what(), "[BrenvoRtc] Not found!");
    }
    connection.gameObject()->SetName("[BrenvoRtc]");
    auto& ping = BrenvoRtc::AddressPingExtension::PingToAddress(connection);
    EXPECT_EQ(&BrenvoRtc::AddressPingExtension::PingToAddress(connection), &ping);
    runtime->RunFor(7);
    EXPECT_EQ(BrenvoRtc::BrenvoServerPing::LabelText(), "Ping: 0");
}

TEST_F(PluginsTest, ObserverSettersCheckTheirValues) {
    Observer observer;
    // A null message marks an id that must be accepted. The valid range is 1 to 99, tested at both
    // ends; 0 has a message of its own, and 255 is the largest value a uint8_t can hold.
    const std::pair<int, const char*> ids[] = {{0, "object id cant be zero."},
                                               {100, "object id must be in 100 > m > 0"},
                                               {255, "object id must be in 100 > m > 0"},
                                               {99, nullptr},
                                               {1, nullptr}};
    for (const auto& [id, message] : ids) {
        if (!message) {
            EXPECT_NO_THROW(observer.SetId(static_cast<uint8_t>(id)));
            continue;
        }
        try {
            observer.SetId(static_cast<uint8_t>(id));
            ADD_FAILURE() << id;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), message);
        }
    }
    // Four characters are refused, while the five of "chan1" pass below.
    EXPECT_THROW(observer.SetStreamChannel("abcd"), std::invalid_argument);
    // A fresh observer has nothing set yet, so it must refuse to start.
    EXPECT_THROW(Observer().StartStream(), std::invalid_argument);
    // The setters chain, and the channel set first must survive the calls after it.
    EXPECT_EQ(observer.SetStreamChannel("chan1").SetTickRate(10).Stream3D().StreamChannel, "chan1");
}

TEST_F(PluginsTest, DatagramTextReadsBackAndFormatsNumbers) {
    // Whole numbers are written without a fraction, others with exactly three decimals.
    EXPECT_EQ(ObserverPacket::FormatNumber(0), "0");
    EXPECT_EQ(ObserverPacket::FormatNumber(2), "2");
    EXPECT_EQ(ObserverPacket::FormatNumber(1.5f), "1.500");
    EXPECT_EQ(ObserverPacket::FormatNumber(-0.25f), "-0.250");
    // The header is 14 characters: client id "ab12c", channel "chan1", object "07", then "1" for
    // three dimensions and "0" for a transform stream. Each entry after it is a two-digit key, a
    // value and a slash, so "052.5/" is key 05 with 2.5. The unknown key 99 must not make parsing
    // fail.
    const auto packet = ObserverPacket::Parse(
        "ab12cchan10710"
        "011.5,2,0/020,0,0.707,0.707/031,1,1/052.5/071/131700000000123/99x/");
    EXPECT_EQ(packet.ObserverId, "ab12c");
    EXPECT_EQ(packet.ChannelId, "chan1");
    EXPECT_EQ(packet.ObjectId, 7);
    EXPECT_EQ(packet.DivisionType, DivisionType::ThreeDivision);
    // any_cast throws on a wrong type, so these lines check the stored type as well as the value.
    EXPECT_EQ(std::any_cast<Engine::Vector3>(packet.GetPayloadValue(DataType::Position)),
              (Engine::Vector3{1.5f, 2, 0}));
    EXPECT_EQ(std::any_cast<std::string>(packet.GetPayloadValue(DataType::Mass)), "2.500");
    EXPECT_TRUE(std::any_cast<bool>(packet.GetPayloadValue(DataType::LockRotationX)));
    EXPECT_EQ(std::any_cast<int64_t>(packet.GetPayloadValue(DataType::TimeStamp)), 1700000000123);
    // A key that the text doesn't carry gives an empty value, not an exception.
    EXPECT_FALSE(packet.GetPayloadValue(DataType::Drag).has_value());
    // Compares two written forms, not the input, because writing normalizes numbers: the mass 2.5
    // comes back as 2.500.
    EXPECT_EQ(ObserverPacket::Parse(packet.ToString()).ToString(), packet.ToString());
    EXPECT_THROW(ObserverPacket::Parse("short"), std::invalid_argument);
}

// The test plays both servers: a raw TCP peer hands out the id, and a plain UDP socket stands
// where the relay would be, reading what the client streams and sending datagrams back.
TEST_F(PluginsTest, StreamsA3DTransformAndDropsDatagramsForUnknownObjects) {
    RawPeer peer;
    auto& connection = Connection(peer.Port());
    const int udp = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // The port stays 0 from the zeroed struct, so the system picks a free one, which getsockname
    // then reports.
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(udp, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    ::getsockname(udp, reinterpret_cast<sockaddr*>(&addr), &len);
    connection.streamProtocolPort = ntohs(addr.sin_port);
    Await(connection.ConnectAsync());
    ASSERT_TRUE(peer.Accept());
    peer.Send(R"({"Id":"server","Issue":2,"Content":"ab12c"}<eof>)");
    ASSERT_TRUE(Pump([&] { return connectedEvents == 1; }));
    // The peer sends nothing but the id packet, so the test supplies the server time itself.
    connection.RecordServerTime(std::chrono::system_clock::now());

    auto observer = ObserverExtension::AddObserver(connection, 7);
    observer->SetStreamChannel("chan1")
        .SetLocalObject(runtime->CreateObject("Ball"))
        .Stream3D()
        .StreamByTransform()
        .StartStream();
    runtime->RunFor(0.1);
    char buffer[512];
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    // Waits up to two seconds for one datagram and returns an empty string if none comes. It also
    // stores the sender's address in `from`, which the replies below need.
    auto next = [&] {
        pollfd p{udp, POLLIN, 0};
        if (::poll(&p, 1, 2000) <= 0) return std::string();
        const ssize_t n =
            ::recvfrom(udp, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
    };
    EXPECT_EQ(next(), "ab12c") << "the bare id first, so the relay learns where this client is";
    const std::string text = next();
    ASSERT_FALSE(text.empty());
    // Id "ab12c", channel "chan1", object 7 padded to "07", then three dimensions and transform.
    EXPECT_EQ(text.substr(0, 14), "ab12cchan10710");
    const auto sent = ObserverPacket::Parse(text);
    ASSERT_EQ(sent.Payload.size(), 4u);
    EXPECT_EQ(sent.Payload[0].first, DataType::Position);
    EXPECT_EQ(sent.Payload[1].first, DataType::Rotation);
    EXPECT_EQ(sent.Payload[2].first, DataType::Scale);
    EXPECT_EQ(sent.Payload[3].first, DataType::TimeStamp);

    ::sendto(udp, "zz9zzchan10910", 14, 0, reinterpret_cast<sockaddr*>(&from), fromLength);
    // A bare header for object 9 is long enough to parse, but only object 7 was registered; "xx"
    // below is too short for a header and fails in parsing instead. Both must end in a log line.
    ASSERT_TRUE(Pump([&] { return log.Contains("9 object not found."); }));
    ::sendto(udp, "xx", 2, 0, reinterpret_cast<sockaddr*>(&from), fromLength);
    ASSERT_TRUE(Pump([&] { return log.Contains("Error in parse stream packet"); }));
    observer->StopStream();
    // Lets the engine run on after the stop before the streamer's list is expected to be empty.
    runtime->RunFor(0.2);
    EXPECT_TRUE(GameStreamer::Instance.load()->Observers().empty());
    ::close(udp);
}

}  // namespace
}  // namespace RtcTest
