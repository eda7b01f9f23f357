// The packet stream: the id packet, the keep-alive, pushed packets, and the account link of "myId".

#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "RtcTestSupport.h"

namespace BrenvoServer::Testing {
namespace {

// Shortens the keep-alive so that both outcomes show quickly: a client that stays for 1000 ms has
// outlived the 300 ms time-out three times over, which it can do only by answering.
void FastKeepAlive(ServerOptions& options) {
    options.rtcPingIntervalMs = 50;
    options.rtcPingTimeoutMs = 300;
}

// Sets one memory entry of a connection over HTTP and returns the CodeMessage of the reply, or "no
// answer" if the reply has none. The value goes out with its JSON type, so 77 travels as a number
// and "78" as a string.
std::string WriteMemory(HostedServer& server, const std::string& id, const std::string& key,
                        const nlohmann::json& value) {
    const auto result = Http("POST", server.Url("/client/addDataOnMemory"),
                             nlohmann::json{{"Id", id}, {"Key", key}, {"Value", value}}.dump());
    return result.json.value("CodeMessage", "no answer");
}

TEST(StreamHandshake, IdPacketComesFirstAndIdsAreDistinct) {
    HostedServer server;
    StreamProbe first(server.host->RtcPort());
    const auto text = first.ReadPacketText();
    ASSERT_TRUE(text);
    std::smatch match;
    // The match results point into the searched string, so it needs a named variable that lives as
    // long as match[1] is read.
    const std::string wire = *text;
    // The whole text has to match, so the order of the members, the null channel and the absence
    // of spaces are fixed too.
    ASSERT_TRUE(std::regex_match(
        wire, match,
        std::regex(R"re(\{"Id":"server","Channel":null,"Issue":2,"Content":"([a-z0-9]{5})"\})re")))
        << wire;

    std::set<std::string> ids{match[1].str()};
    // The probes are kept so that their connections stay open; the count below expects the first
    // client and these 20, 21 in all.
    std::vector<std::unique_ptr<StreamProbe>> more;
    for (int i = 0; i < 20; ++i) {
        more.push_back(std::make_unique<StreamProbe>(server.host->RtcPort()));
        const std::string id = more.back()->ReadId();
        ASSERT_EQ(id.size(), 5u);
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), 21u);
    const auto count = Http("GET", server.Url("/client/count"));
    EXPECT_EQ(count.status, 200);
    EXPECT_EQ(count.Body()["count"], 21);
}

TEST(StreamKeepAlive, ClientThatAnswersStaysAndEachProbeIsFourBytesAlone) {
    HostedServer server(FastKeepAlive);
    StreamProbe client(server.host->RtcPort());
    ASSERT_FALSE(client.ReadId().empty());
    EXPECT_TRUE(client.StayFor(1000ms));
    // At one probe per 50 ms about 20 could come in a second; asking for 3 leaves room for a slow
    // machine.
    EXPECT_GE(client.pingsSeen, 3);
    EXPECT_TRUE(server.Realtime().Services().IsLive(client.Id()));
}

TEST(StreamKeepAlive, SilentClientIsDroppedAndForgotten) {
    HostedServer server(FastKeepAlive);
    StreamProbe silent(server.host->RtcPort());
    silent.autoPong = false;
    const std::string id = silent.ReadId();
    ASSERT_FALSE(id.empty());
    EXPECT_TRUE(silent.WaitClosed(5000ms));
    EXPECT_GE(silent.pingsSeen, 1);
    // The client can see its end before the server has finished forgetting it, so the count is
    // polled. The id must be unknown afterwards, which the code -100 shows.
    EXPECT_TRUE(WaitFor([&] { return server.Realtime().ConnectionCount() == 0; }));
    EXPECT_EQ(Http("GET", server.Url("/client/readClientMemory?id=" + id + "&dataType=0")).Code(), -100);
}

TEST(StreamKeepAlive, PacketsWaitForTheAnswerToAProbe) {
    HostedServer server([](ServerOptions& o) {
        o.rtcPingIntervalMs = 50;
        // The long time-out keeps the connection open while its probe stays unanswered on purpose.
        o.rtcPingTimeoutMs = 5000;
    });
    RegisterTestModule(server.Realtime());
    StreamProbe client(server.host->RtcPort());
    client.autoPong = false;
    const std::string id = client.ReadId();
    // Wait for a probe and leave it unanswered; a packet pushed now must not follow it on the wire.
    ASSERT_TRUE(WaitFor([&] {
        // Probes are counted as the client reads, so each try gives it 10 ms.
        client.StayFor(10ms);
        return client.pingsSeen == 1;
    }));
    Http(
        "POST", server.Url("/microServices/callFunction"),
        R"({"MicroServiceName":"test","ModuleName":"echo","FunctionName":"echo","Params":[{"ParameterName":"netId","Value":")" +
            id + R"("}]})");
    EXPECT_FALSE(client.ReadPacketText(200ms));
    // Answering by hand releases the packet: it was held back, not lost.
    client.Write("pong");
    EXPECT_TRUE(client.ReadPacketText(2000ms));
}

TEST(StreamPush, ManyPacketsArriveInOrderEachEndedByEof) {
    HostedServer server;
    StreamProbe client(server.host->RtcPort());
    const std::string id = client.ReadId();
    auto& services = server.Realtime().Services();
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(services.Push(id, Packet(id, 1003, nlohmann::json{{"n", i}}, "room")));
    for (int i = 0; i < 200; ++i) {
        // The text is compared byte for byte, so a packet that is lost, swapped or joined to its
        // neighbour fails here. For i = 7 the content is {"n":7}.
        const auto text = client.ReadPacketText();
        ASSERT_TRUE(text);
        EXPECT_EQ(*text, R"({"Id":")" + id + R"(","Channel":"room","Issue":1003,"Content":{"n":)" +
                             std::to_string(i) + "}}");
    }
    EXPECT_FALSE(services.Push("nobody", Packet(Packet::ServerId, 1000, nullptr)));
}

TEST(StreamPush, ABacklogForAReaderThatLagsComesOutWholeAndInOrder) {
    // The queue may hold 64 MiB, so the whole backlog of 4000 packets of some 6000 bytes fits.
    HostedServer server([](ServerOptions& o) { o.rtcWriteQueueBytes = 64 << 20; });
    StreamProbe client(server.host->RtcPort());
    const std::string id = client.ReadId();
    auto& services = server.Realtime().Services();
    // About 24 MB pushed before the client reads any: far more than the sockets' buffers hold, so most
    // packets wait in the connection's own queue and leave it a write at a time.
    const std::string filler(6000, 'x');
    constexpr int Count = 4000;
    for (int i = 0; i < Count; ++i)
        ASSERT_TRUE(services.Push(id, Packet(id, 1003, nlohmann::json{{"n", i}, {"f", filler}}, "room")));
    for (int i = 0; i < Count; ++i) {
        const auto packet = client.ReadPacket();
        ASSERT_TRUE(packet) << "packet " << i;
        ASSERT_EQ((*packet)["Content"]["n"], i);
    }
    EXPECT_TRUE(services.IsLive(id));
}

TEST(StreamAccountLink, MyIdLinksTheAccountUntilTheConnectionCloses) {
    HostedServer server;
    auto& realtime = server.Realtime();
    StreamProbe client(server.host->RtcPort());
    const std::string id = client.ReadId();
    EXPECT_FALSE(realtime.IsOnline(77));

    EXPECT_EQ(WriteMemory(server, id, "myId", 77), "Success");
    EXPECT_TRUE(realtime.IsOnline(77));
    EXPECT_EQ(realtime.NetId(77), id);

    // A new value moves the link; a value that is no account id only removes it.
    EXPECT_EQ(WriteMemory(server, id, "myId", "78"), "Success");
    EXPECT_FALSE(realtime.IsOnline(77));
    EXPECT_EQ(realtime.NetId(78), id);
    EXPECT_EQ(WriteMemory(server, id, "myId", "not a number"), "Success");
    EXPECT_FALSE(realtime.IsOnline(78));
    EXPECT_EQ(WriteMemory(server, id, "myId", 79), "Success");
    EXPECT_EQ(WriteMemory(server, id, "other", 80), "Success");
    // Only the key "myId" makes a link; the same kind of value under another key leaves account 80
    // offline.
    EXPECT_FALSE(realtime.IsOnline(80));

    // A second connection of the same account (a reconnect) takes the link over.
    StreamProbe again(server.host->RtcPort());
    const std::string newId = again.ReadId();
    EXPECT_EQ(WriteMemory(server, newId, "myId", 79), "Success");
    EXPECT_EQ(realtime.NetId(79), newId);
    // The old connection closes after the link has moved to the new one. Its clean-up may remove
    // only a link that still names itself, or the player who reconnected would go offline.
    client.Close();
    ASSERT_TRUE(WaitFor([&] { return !realtime.Services().IsLive(id); }));
    EXPECT_EQ(realtime.NetId(79), newId);

    again.Close();
    EXPECT_TRUE(WaitFor([&] { return !realtime.IsOnline(79); }));
    EXPECT_EQ(realtime.NetId(79), "");
}

// The answers do not matter here: one thread keeps asking while 20 connections in turn link
// account 5 and close, so lookups overlap with changes of the directory.
TEST(StreamAccountLink, DirectoryIsSafeToAskFromOtherThreads) {
    HostedServer server;
    auto& realtime = server.Realtime();
    std::atomic<bool> stop{false};
    std::thread asker([&] {
        while (!stop) {
            (void)realtime.IsOnline(5);
            (void)realtime.NetId(5);
        }
    });
    for (int i = 0; i < 20; ++i) {
        StreamProbe client(server.host->RtcPort());
        WriteMemory(server, client.ReadId(), "myId", 5);
    }
    // The flag has to be set before the join, as the asking thread ends on nothing else.
    stop = true;
    asker.join();
    EXPECT_TRUE(WaitFor([&] { return !realtime.IsOnline(5); }));
}

}  // namespace
}  // namespace BrenvoServer::Testing
