// The UDP relay of object streaming: datagrams go to the other members of the sender's channel, and only
// for a sender that is who it says it is.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "RtcTestSupport.h"

namespace BrenvoServer::Testing {
namespace {

TEST(UdpRelay, ForwardsToOtherMembersOfTheChannelOnly) {
    HostedServer server;
    auto& services = server.Realtime().Services();
    StreamProbe a(server.host->RtcPort()), b(server.host->RtcPort()), c(server.host->RtcPort()),
        outsider(server.host->RtcPort(), "127.0.0.2");
    const std::string ida = a.ReadId(), idb = b.ReadId(), idc = c.ReadId(), ido = outsider.ReadId();
    const std::string channel = "str01";
    for (const auto& id : {ida, idb, ido})
        ASSERT_EQ(services.Subscribe(id, channel), ApiResponseCode::Success);

    const uint16_t port = server.host->UdpPort();
    UdpProbe ua(port), ub(port), uc(port), uo(port, "127.0.0.2");
    ub.Send(idb);  // registers b's address
    uc.Send(idc);  // c is not in the channel
    uo.Send(ido);
    std::this_thread::sleep_for(50ms);

    const std::string datagram =
        ida + channel + "0710" + "01" + "1.500,2,0" + "/02" + "0,0,0,1" + "/13" + "1700000000000";
    // The relay learns a's address from its first datagram; b and o hear it unchanged, a and c do not.
    ua.Send(datagram);
    EXPECT_EQ(ub.Receive(), datagram);
    EXPECT_EQ(uo.Receive(), datagram);
    EXPECT_FALSE(ua.Receive(100ms));
    EXPECT_FALSE(uc.Receive(100ms));

    const struct {
        const char* name;
        UdpProbe* from;
        std::string bytes;
    } dropped[] = {
        {"an id that is not the sender's: other address", &uo, ida + channel + "0710"},
        {"a sender outside the channel", &uc, idc + channel + "0710"},
        {"an id never given out", &ua, std::string("zzzzz") + channel + "0710"},
        {"a channel the sender is not in", &ua, ida + "other" + "0710"},
        {"too short to name a channel", &ua, ida + "str"},
    };
    for (const auto& d : dropped) {
        d.from->Send(d.bytes);
        EXPECT_FALSE(ub.Receive(100ms)) << d.name;
    }

    // Once b leaves the channel it hears nothing more.
    ASSERT_EQ(services.Unsubscribe(idb, channel), ApiResponseCode::Success);
    ua.Send(datagram);
    EXPECT_EQ(uo.Receive(), datagram);
    EXPECT_FALSE(ub.Receive(100ms));
}

TEST(UdpRelay, ALearntAddressMovesOnlyAfterItFellSilent) {
    HostedServer server([](ServerOptions& o) { o.udpAddressSilenceMs = 300; });
    StreamProbe a(server.host->RtcPort()), b(server.host->RtcPort());
    const std::string ida = a.ReadId(), idb = b.ReadId();
    const std::string channel = "str01";
    for (const auto& id : {ida, idb})
        ASSERT_EQ(server.Realtime().Services().Subscribe(id, channel), ApiResponseCode::Success);

    const uint16_t port = server.host->UdpPort();
    UdpProbe ua(port), ub(port), neighbour(port);  // the neighbour: same address, another port
    ub.Send(idb);
    std::this_thread::sleep_for(50ms);
    // Five bytes from the neighbour while b is alive do not take b's stream.
    neighbour.Send(idb);
    ub.Send(idb);
    std::this_thread::sleep_for(50ms);
    ua.Send(ida + channel + "first");
    EXPECT_EQ(ub.Receive(), ida + channel + "first");
    EXPECT_FALSE(neighbour.Receive(100ms));

    // Once b has been silent for the while, a new port of b's address takes over (a NAT mapping changed).
    std::this_thread::sleep_for(600ms);
    UdpProbe moved(port);
    moved.Send(idb);
    std::this_thread::sleep_for(50ms);
    ua.Send(ida + channel + "again");
    EXPECT_EQ(moved.Receive(), ida + channel + "again");
    EXPECT_FALSE(ub.Receive(100ms));
}

}  // namespace
}  // namespace BrenvoServer::Testing
