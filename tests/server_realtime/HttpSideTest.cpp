// The HTTP side: channels with their join and leave packets, client memory, server time, the check that a
// request naming a connection id comes from that connection's peer, and the refusal of malformed requests.

#include <gtest/gtest.h>

#include <ctime>

#include "RtcTestSupport.h"

namespace BrenvoServer::Testing {
namespace {

class HttpSide : public ::testing::Test {
public:
    // The module has to be registered before CallEcho can reach its function. The server is
    // declared last but is already built when this body runs.
    HttpSide() { RegisterTestModule(server.Realtime()); }

    HttpResult Subscribe(const std::string& id, const std::string& channel, const std::string& from = {}) {
        return Http("POST", server.Url("/client/subscribeChannel"),
                    nlohmann::json{{"Id", id}, {"ChannelName", channel}}.dump(), from);
    }
    // A DELETE carries its fields in the query string, so both are URL-encoded and the body stays
    // empty.
    HttpResult Unsubscribe(const std::string& id, const std::string& channel, const std::string& from = {}) {
        return Http("DELETE",
                    server.Url("/client/unsubscribeChannel?id=" + UrlEncode(id) +
                               "&channelName=" + UrlEncode(channel)),
                    {}, from);
    }
    HttpResult WriteMemory(const std::string& id, const std::string& key, const nlohmann::json& value,
                           const std::string& from = {}) {
        return Http("POST", server.Url("/client/addDataOnMemory"),
                    nlohmann::json{{"Id", id}, {"Key", key}, {"Value", value}}.dump(), from);
    }
    // `extra` is added to the URL as it stands, so it must start with "&" and be encoded already,
    // as in "&key=myId".
    HttpResult ReadMemory(const std::string& id, const std::string& extra = {}) {
        return Http("GET",
                    server.Url("/client/readClientMemory?id=" + UrlEncode(id) + "&dataType=0" + extra));
    }
    HttpResult Members(const std::string& channel, const std::string& from = {}) {
        return Http("GET", server.Url("/client/getChannelMembers?channelName=" + UrlEncode(channel)), {},
                    from);
    }
    // The nested braces make Params an array holding one object. With one pair fewer it would be a
    // plain object, which the server refuses with -1.
    HttpResult CallEcho(const std::string& netId, const std::string& from = {}) {
        return Http("POST", server.Url("/microServices/callFunction"),
                    nlohmann::json{{"MicroServiceName", "test"},
                                   {"ModuleName", "echo"},
                                   {"FunctionName", "echo"},
                                   {"Params", {{{"ParameterName", "netId"}, {"Value", netId}}}}}
                        .dump(),
                    from);
    }

    HostedServer server;
};

TEST_F(HttpSide, JoinAndLeavePacketsReachTheOtherMembers) {
    StreamProbe a(server.host->RtcPort()), b(server.host->RtcPort()), c(server.host->RtcPort());
    const std::string ida = a.ReadId(), idb = b.ReadId(), idc = c.ReadId();

    EXPECT_EQ(Subscribe(ida, "match-1").Code(), 1);
    EXPECT_EQ(Subscribe(idb, "match-1").Code(), 1);
    const auto joined = a.ReadPacketText();
    ASSERT_TRUE(joined);
    // Compared as text and not as parsed JSON, so the order of the fields and the lack of spaces
    // are fixed too. Issue 3 is a join.
    EXPECT_EQ(*joined, R"({"Id":")" + idb + R"(","Channel":"match-1","Issue":3,"Content":"match-1"})");
    EXPECT_FALSE(b.ReadPacketText(100ms)) << "the joiner hears nothing of its own join";

    EXPECT_EQ(Subscribe(idc, "match-1").Code(), 1);
    // Both earlier members hear of the third, and a has already taken the packet for b's join off
    // its stream, so this is the next one.
    for (auto* member : {&a, &b}) {
        const auto packet = member->ReadPacket();
        ASSERT_TRUE(packet);
        EXPECT_EQ((*packet)["Issue"], 3);
        EXPECT_EQ((*packet)["Id"], idc);
    }

    const auto list = Members("match-1");
    ASSERT_EQ(list.Code(), 1);
    ASSERT_EQ(list.Body().size(), 3u);
    // The list follows the order of joining: a, b, c.
    EXPECT_EQ(list.Body()[0]["Id"], ida);
    EXPECT_EQ(list.Body()[2]["Id"], idc);
    // b has written nothing, and its memory is still an object and not null or left out.
    EXPECT_TRUE(list.Body()[1]["Memory"].is_object());

    EXPECT_EQ(Unsubscribe(idb, "match-1").Code(), 1);
    // Only those who stay are told. Issue 4 is a leave.
    for (auto* member : {&a, &c}) {
        const auto packet = member->ReadPacket();
        ASSERT_TRUE(packet);
        EXPECT_EQ(*packet, (nlohmann::json{
                               {"Id", idb}, {"Channel", "match-1"}, {"Issue", 4}, {"Content", "match-1"}}));
    }

    // A connection that ends leaves its channels too.
    c.Close();
    // No unsubscribe was sent for c: closing the stream alone has to produce the same leave
    // packet.
    const auto left = a.ReadPacket();
    ASSERT_TRUE(left);
    EXPECT_EQ((*left)["Issue"], 4);
    EXPECT_EQ((*left)["Id"], idc);

    // a is the last member, so its leaving removes the channel. From then on the name is answered
    // like one that never existed.
    EXPECT_EQ(Unsubscribe(ida, "match-1").Code(), 1);
    EXPECT_EQ(Members("match-1").Code(), -106) << "an empty channel is gone";
}

TEST_F(HttpSide, ChannelRefusals) {
    StreamProbe a(server.host->RtcPort()), b(server.host->RtcPort());
    const std::string ida = a.ReadId(), idb = b.ReadId();
    ASSERT_EQ(Subscribe(ida, "room").Code(), 1);
    // The requests are sent while the array is being filled, from top to bottom, so all of them
    // have run before the first check.
    struct Case {
        const char* what;
        HttpResult result;
        int code;
    } cases[] = {
        {"join twice", Subscribe(ida, "room"), -101},
        {"leave a channel never joined", Unsubscribe(idb, "room"), -102},
        {"leave an unknown channel", Unsubscribe(ida, "nowhere"), -106},
        {"members of an unknown channel", Members("nowhere"), -106},
        {"empty channel name", Subscribe(ida, ""), -1},
        {"channel name too long", Subscribe(ida, std::string(300, 'c')), 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.result.Code(), c.code) << c.what << ": " << c.result.text;
        EXPECT_TRUE(c.result.json.contains("CodeMessage")) << c.what;
    }
    // None of the refused calls may have added or removed a member, so a is still alone in the
    // room.
    EXPECT_EQ(Members("room").Body().size(), 1u);
}

TEST_F(HttpSide, MemoryOfSelfAndOfAnotherClient) {
    StreamProbe a(server.host->RtcPort()), b(server.host->RtcPort());
    const std::string ida = a.ReadId(), idb = b.ReadId();

    // A connection that has written nothing reads as an empty object, not as an error.
    EXPECT_EQ(ReadMemory(ida).Body(), nlohmann::json::object());
    // The number does not fit in 32 bits, so it also shows that ids are not cut short on the way
    // in or out.
    EXPECT_EQ(WriteMemory(ida, "myId", 1234567890123).Code(), 1);
    EXPECT_EQ(WriteMemory(ida, "profile", {{"name", "علی"}, {"level", 3}}).Code(), 1);
    EXPECT_EQ(WriteMemory(ida, "profile", "replaced").Code(), 1);
    // Null is a value like any other: the key stays and reads back as null, while a key never
    // written gives -105.
    EXPECT_EQ(WriteMemory(ida, "nothing", nullptr).Code(), 1);

    // b reads a's memory: this is how players learn each other's account ids.
    const auto all = ReadMemory(ida);
    ASSERT_EQ(all.Code(), 1) << all.text;
    EXPECT_EQ(all.Body(),
              (nlohmann::json{{"myId", 1234567890123}, {"profile", "replaced"}, {"nothing", nullptr}}));
    EXPECT_EQ(ReadMemory(ida, "&key=myId").Body(), 1234567890123);
    EXPECT_EQ(ReadMemory(ida, "&key=absent").Code(), -105);
    // The writes went to a's memory alone, so b's is still empty.
    EXPECT_EQ(ReadMemory(idb).Body(), nlohmann::json::object());
    EXPECT_EQ(ReadMemory("zzzzz").Code(), -100);

    ASSERT_EQ(Subscribe(ida, "room").Code(), 1);
    // The member list carries the same memory that a direct read gives.
    EXPECT_EQ(Members("room").Body()[0]["Memory"]["myId"], 1234567890123);
}

TEST_F(HttpSide, ServerTimeInThreeFormats) {
    // The two clock readings enclose the three requests, so each time the server gives must lie
    // between them.
    const auto before = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    const auto ms = Http("GET", server.Url("/getCurrentTime?format=0"));
    const auto s = Http("GET", server.Url("/getCurrentTime?format=1"));
    const auto iso = Http("GET", server.Url("/getCurrentTime?format=2"));
    const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();

    ASSERT_TRUE(ms.Body().is_number_integer());
    EXPECT_GE(ms.Body().get<int64_t>(), before);
    EXPECT_LE(ms.Body().get<int64_t>(), after);
    ASSERT_TRUE(s.Body().is_number_integer());
    // The bounds are divided down to whole seconds as well. With `before` at 12999 ms the server
    // may rightly answer 12, which is below 12.999 but not below 12.
    EXPECT_GE(s.Body().get<int64_t>(), before / 1000);
    EXPECT_LE(s.Body().get<int64_t>(), after / 1000);

    ASSERT_TRUE(iso.Body().is_string());
    const std::string text = iso.Body();
    std::tm parts{};
    int millis = -1;
    // The result counts converted fields only, so a missing Z at the end would still give 7. The
    // length check below catches that.
    ASSERT_EQ(std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%3dZ", &parts.tm_year, &parts.tm_mon,
                          &parts.tm_mday, &parts.tm_hour, &parts.tm_min, &parts.tm_sec, &millis),
              7)
        << text;
    // Ten characters of date, the T, eight of time, the dot, three digits and the Z make 24.
    // Unpadded fields would come out shorter.
    EXPECT_EQ(text.size(), 24u);
    // std::tm counts years from 1900 and months from 0, while the text has the full year and
    // months from 1.
    parts.tm_year -= 1900;
    parts.tm_mon -= 1;
    // timegm reads the fields as UTC. mktime would take them as local time and shift the result on
    // a machine in another zone.
    const int64_t parsed = static_cast<int64_t>(timegm(&parts)) * 1000 + millis;
    EXPECT_GE(parsed, before);
    EXPECT_LE(parsed, after);

    // Covers a missing, an empty, a non-numeric and a fractional format, and the numbers just
    // outside the valid range of 0 to 2.
    for (const char* bad : {"", "?format=", "?format=x", "?format=1.5", "?format=3", "?format=-1"}) {
        const auto result = Http("GET", server.Url(std::string("/getCurrentTime") + bad));
        EXPECT_NE(result.Code(), 1) << bad;
        EXPECT_NE(result.status, 200) << bad;
    }
}

TEST_F(HttpSide, OnlineCountFollowsConnections) {
    EXPECT_EQ(Http("GET", server.Url("/client/count")).Body()["count"], 0);
    {
        // The probes live in this inner scope, and leaving it closes both connections.
        StreamProbe a(server.host->RtcPort()), b(server.host->RtcPort());
        a.ReadId();
        b.ReadId();
        EXPECT_EQ(Http("GET", server.Url("/client/count")).Body()["count"], 2);
    }
    // The server learns of the closes after the fact, so the count is polled until it drops to 0.
    EXPECT_TRUE(WaitFor([&] { return Http("GET", server.Url("/client/count")).Body()["count"] == 0; }));
}

// Every request that names the caller's own connection id, from the right peer, from another address, for
// a connection that has closed and for an id never given out.
TEST_F(HttpSide, ConnectionIdIsHonouredOnlyForThatLiveConnectionsPeer) {
    StreamProbe live(server.host->RtcPort());  // from 127.0.0.1
    StreamProbe elsewhere(server.host->RtcPort(), "127.0.0.2");
    StreamProbe gone(server.host->RtcPort());
    const std::string liveId = live.ReadId(), elsewhereId = elsewhere.ReadId(), goneId = gone.ReadId();
    gone.Close();
    // Until the server has dropped the connection its id still counts as live, and the calls below
    // would not get -100.
    ASSERT_TRUE(WaitFor([&] { return !server.Realtime().Services().IsLive(goneId); }));
    // Makes this connection the only member of "shared", so a refused unsubscribe that took effect
    // anyway would show in the member count later.
    ASSERT_EQ(Subscribe(elsewhereId, "shared", "127.0.0.2").Code(), 1) << "the right peer on its own address";

    using Request = std::function<HttpResult(HttpSide&, const std::string& id)>;
    const std::pair<const char*, Request> requests[] = {
        {"subscribe", [](HttpSide& t, const std::string& id) { return t.Subscribe(id, "room"); }},
        {"unsubscribe", [](HttpSide& t, const std::string& id) { return t.Unsubscribe(id, "shared"); }},
        {"memory write", [](HttpSide& t, const std::string& id) { return t.WriteMemory(id, "myId", 42); }},
        {"micro-service call", [](HttpSide& t, const std::string& id) { return t.CallEcho(id); }},
    };
    const std::pair<std::string, int> callers[] = {
        {elsewhereId, -3},  // AccessDenied: the request comes from 127.0.0.1
        {goneId, -100},     // ClientNotFound
        {"zzzzz", -100},
        {"", -1},  // MissingField
    };
    for (const auto& [what, request] : requests) {
        // Every request is tried with every caller, sixteen pairs in all, and the code depends on
        // the caller alone.
        for (const auto& [id, code] : callers) {
            const auto result = request(*this, id);
            EXPECT_EQ(result.Code(), code) << what << " as '" << id << "': " << result.text;
            if (std::string(what) == "micro-service call") {
                EXPECT_EQ(result.status, 200) << "a refused call still reached its function";
                // The function's answer is still wrapped as usual, with Success false and no
                // result, while the code carries the reason.
                EXPECT_EQ(result.Body(), (nlohmann::json{{"Success", false}, {"Result", nullptr}}));
            }
        }
    }
    // The refused memory writes all carried 42 as the account id, so it must not have been linked.
    EXPECT_FALSE(server.Realtime().IsOnline(42));
    EXPECT_EQ(Members("shared", "127.0.0.2").Body().size(), 1u);
    EXPECT_FALSE(elsewhere.ReadPacketText(100ms)) << "nothing was pushed for a refused call";

    // The same requests succeed for the live connection on its own address.
    EXPECT_EQ(Subscribe(liveId, "room").Code(), 1);
    EXPECT_EQ(WriteMemory(liveId, "myId", 42).Code(), 1);
    EXPECT_EQ(CallEcho(liveId).Code(), 1);
    // This connection was never in "shared" before, so joining and leaving both succeed. An
    // earlier refused call that had gone through would change these codes.
    EXPECT_EQ(Subscribe(liveId, "shared").Code(), 1);
    EXPECT_EQ(Unsubscribe(liveId, "shared").Code(), 1);
    EXPECT_EQ(WriteMemory(elsewhereId, "myId", 43, "127.0.0.2").Code(), 1);
    // The account 43 was never signed up or logged in here, and the claim from the connection's
    // own address still links it.
    EXPECT_TRUE(server.Realtime().IsOnline(43));
}

// Malformed requests get an error code and the server goes on.
TEST_F(HttpSide, MalformedRequestsAreRefusedWithACode) {
    StreamProbe a(server.host->RtcPort());
    const std::string id = a.ReadId();
    // Well-formed JSON nested 5000 levels deep. It is answered with -2, just like a body that
    // cannot be parsed.
    const std::string deep = std::string(5000, '[') + std::string(5000, ']');
    // In these rows -2 stands for a body that is not an acceptable JSON object and -1 for a field
    // that is missing, empty, of the wrong type or not valid text. The rest give 0: a value that
    // is too long, an unknown dataType, a wrong method or an unknown path, told apart by the
    // status where it is 405 or 404.
    struct Case {
        const char* method;
        std::string path;
        std::string body;
        int code;
        long status;
    } cases[] = {
        {"POST", "/client/subscribeChannel", "", -2, 400},
        {"POST", "/client/subscribeChannel", "not json", -2, 400},
        {"POST", "/client/subscribeChannel", "[1,2]", -2, 400},
        {"POST", "/client/subscribeChannel", R"({"ChannelName":"x"})", -1, 400},
        {"POST", "/client/subscribeChannel", R"({"Id":12345,"ChannelName":"x"})", -1, 400},
        {"POST", "/client/subscribeChannel", R"({"Id":")" + id + R"(","ChannelName":["x"]})", -1, 400},
        {"POST", "/client/addDataOnMemory", R"({"Id":")" + id + R"(","Key":"k"})", -1, 400},
        {"POST", "/client/addDataOnMemory", R"({"Id":")" + id + R"(","Value":1})", -1, 400},
        {"POST", "/client/addDataOnMemory", R"({"Id":")" + id + R"(","Key":7,"Value":1})", -1, 400},
        {"POST", "/client/addDataOnMemory", R"({"Id":")" + id + R"(","Key":"k","Value":)" + deep + "}", -2,
         400},
        {"POST", "/client/addDataOnMemory",
         R"({"Id":")" + id + R"(","Key":"k","Value":")" + std::string(70000, 'v') + R"("})", 0, 400},
        {"DELETE", "/client/unsubscribeChannel?channelName=x", "", -1, 400},
        {"DELETE", "/client/unsubscribeChannel?id=" + id + "&channelName=%FF", "", -1, 400},
        {"GET", "/client/readClientMemory", "", -1, 400},
        {"GET", "/client/readClientMemory?id=" + id + "&dataType=zero", "", -1, 400},
        {"GET", "/client/readClientMemory?id=" + id + "&dataType=7", "", 0, 400},
        {"GET", "/client/getChannelMembers", "", -1, 400},
        {"GET", "/client/getChannelMembers?channelName=", "", -1, 400},
        {"POST", "/microServices/callFunction", "", -2, 400},
        {"POST", "/microServices/callFunction", R"({"ModuleName":"echo","FunctionName":"open"})", -1, 400},
        {"POST", "/microServices/callFunction",
         R"({"MicroServiceName":"test","ModuleName":"echo","FunctionName":"open","Params":{}})", -1, 400},
        {"POST", "/microServices/callFunction",
         R"({"MicroServiceName":"test","ModuleName":"echo","FunctionName":"open","Params":[{"Value":1}]})",
         -1, 400},
        {"POST", "/microServices/callFunction",
         R"({"MicroServiceName":"test","ModuleName":"echo","FunctionName":"open","Params":[7]})", -1, 400},
        {"GET", "/microServices/callFunction", "", 0, 405},
        {"POST", "/client/count", "", 0, 405},
        {"GET", "/no/such/path", "", 0, 404},
    };
    for (const auto& c : cases) {
        const auto result = Http(c.method, server.Url(c.path), c.body);
        // The failure message shows only the first 60 characters of the body, since some rows send
        // 10000 characters and more.
        EXPECT_EQ(result.Code(), c.code)
            << c.method << " " << c.path << " " << c.body.substr(0, 60) << ": " << result.text;
        EXPECT_EQ(result.status, c.status) << c.method << " " << c.path << " " << c.body.substr(0, 60);
    }
    // Several rows tried to write under a valid id, and none of them may have left a value behind.
    EXPECT_EQ(ReadMemory(id).Body(), nlohmann::json::object());
    // The server still answers after all the bad requests, and the one stream connection has not
    // been dropped because of them.
    EXPECT_EQ(Http("GET", server.Url("/client/count")).Body()["count"], 1);
}

}  // namespace
}  // namespace BrenvoServer::Testing
