// The chat push with both services in one process: a stored message reaches the recipient's live linked
// connection as packet 2000, friends' online state follows their connections, and each service alone
// says at start that it leaves the push out.

#include <gtest/gtest.h>

#include <fstream>

#include "RtcTestSupport.h"

namespace BrenvoServer::Testing {
namespace {

// Follows chat messages from the web API to the stream connection of their recipient, with both
// services in one process. Players are signed up, logged in and made friends over HTTP; a
// connection that writes its account id under "myId" then makes its player online for friends and
// reachable for the push. The main test sends three messages in a row while connections come and
// go, so its steps depend on each other. The last test starts each service without the other and
// reads what it prints.
constexpr const char* Password = "5f933566e6a228758725650790720349";

class ChatPush : public ::testing::Test {
public:
    struct Player {
        int64_t id = 0;
        std::string token;
    };

    HttpResult Web(const std::string& method, const std::string& path, const std::string& token = {},
                   const nlohmann::json& body = nullptr) {
        std::vector<std::string> headers{"deviceId: device-1"};
        if (!token.empty()) headers.push_back("Authorization: Bearer " + token);
        return Http(method, server.host->WebUrl() + path, body.is_null() ? std::string() : body.dump(), {},
                    headers);
    }

    // Nothing is asserted here: an answer without the field leaves the id at 0 or the token empty,
    // and the failure shows in the steps that use them.
    Player New(const std::string& userName) {
        Player p;
        p.id = Web("POST", "/api/Users/SignUp", {}, {{"UserName", userName}, {"Password", Password}})
                   .json.value("id", int64_t{0});
        p.token =
            Web("POST", "/api/Users/Login", {},
                {{"UserName", userName}, {"Password", Password}, {"DeviceName", "pc"}, {"DeviceType", 0}})
                .json.value("token", "");
        return p;
    }

    // Connects and writes the account id under "myId", as the game does after its login.
    std::unique_ptr<StreamProbe> Connect(const Player& p) {
        // The caller owns the probe and with it the open connection, so it has to keep the pointer
        // for as long as the player should stay online.
        auto probe = std::make_unique<StreamProbe>(server.host->RtcPort());
        probe->ReadId();
        Http("POST", server.Url("/client/addDataOnMemory"),
             nlohmann::json{{"Id", probe->Id()}, {"Key", "myId"}, {"Value", p.id}}.dump());
        return probe;
    }

    // The first answer carries the id of the request, which the other player then accepts by its
    // own token. A failed ASSERT leaves just this helper; the calling test runs on.
    void MakeFriends(const Player& a, const Player& b) {
        const auto sent = Web("POST", "/api/Friends/AddFriend", a.token, {{"target", b.id}});
        ASSERT_EQ(sent.status, 200) << sent.text;
        ASSERT_EQ(
            Web("POST", "/api/Friends/AddFriend/Response", b.token, {{"id", sent.json["Id"]}, {"mode", 1}})
                .status,
            200);
    }

    std::vector<std::string> OnlineFriends(const Player& p) {
        std::vector<std::string> names;
        for (const auto& u : Web("GET", "/api/Friends/List/Online", p.token).json)
            names.push_back(u["UserName"]);
        return names;
    }

    HostedServer server{[](ServerOptions& options) {
        options.runWeb = true;
        std::ofstream(options.dataDir + "/server.json") << R"({"passwordHashIterations": 1000})";
    }};
};

TEST_F(ChatPush, AStoredMessageReachesTheRecipientsConnectionAsPacket2000) {
    const Player a = New("alice"), b = New("bob");
    MakeFriends(a, b);
    EXPECT_TRUE(OnlineFriends(a).empty());
    auto bobStream = Connect(b);
    // Waits for the link instead of assuming it, since the friend list and the push both depend on
    // it.
    ASSERT_TRUE(WaitFor([&] { return server.Realtime().IsOnline(b.id); }));
    EXPECT_EQ(OnlineFriends(a), std::vector<std::string>{"bob"});
    const auto list = Web("GET", "/api/Friends/List", a.token).json;
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["IsOnline"], true);
    EXPECT_EQ(list[0]["NetId"], bobStream->Id());

    ASSERT_EQ(Web("POST", "/api/Messenger/chatRooms/pv/create", a.token, {{"targetUserId", b.id}}).status,
              200);
    // The room is looked up from the two players after it was created; its id is what the messages
    // are sent to and what the packet must name as chatId.
    const int64_t room =
        Web("POST", "/api/Messenger/chatRooms/chatRoom/checkHaveChat", a.token, {{"targetUserId", b.id}})
            .json["id"];
    // The text ends in the control character \x01, which the pushed content compared below no
    // longer has: the recipient gets the stored form, not the raw input.
    const std::string text = "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 bob\x01";
    ASSERT_EQ(Web("POST", "/api/Messenger/messages/send", a.token,
                  {{"chatRoomId", room}, {"type", 1}, {"content", text}})
                  .status,
              200);
    const auto packet = bobStream->ReadPacket();
    ASSERT_TRUE(packet.has_value());
    EXPECT_EQ((*packet)["Issue"], 2000);
    EXPECT_EQ((*packet)["Id"], "server");
    const auto& content = (*packet)["Content"];
    EXPECT_EQ(content["senderId"], a.id);
    EXPECT_EQ(content["type"], 1);
    EXPECT_EQ(content["chatId"], room);
    EXPECT_EQ(content["content"], "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 bob") << "pushed as stored";

    // The sender's own connection hears nothing of its message; an offline recipient gets it stored only.
    auto aliceStream = Connect(a);
    ASSERT_TRUE(WaitFor([&] { return server.Realtime().IsOnline(a.id); }));
    ASSERT_EQ(Web("POST", "/api/Messenger/messages/send", a.token,
                  {{"chatRoomId", room}, {"type", 1}, {"content", "2"}})
                  .status,
              200);
    // Bob is still connected and receives the second message, so alice's silence is tested with a
    // push that really took place.
    EXPECT_EQ((*bobStream->ReadPacket())["Content"]["content"], "2");
    bobStream->Close();
    // The server must have noticed the closed connection before the third message goes out, or bob
    // would not yet count as offline.
    ASSERT_TRUE(WaitFor([&] { return !server.Realtime().IsOnline(b.id); }));
    EXPECT_TRUE(OnlineFriends(a).empty());
    ASSERT_EQ(Web("POST", "/api/Messenger/messages/send", a.token,
                  {{"chatRoomId", room}, {"type", 1}, {"content", "3"}})
                  .status,
              200);
    // Alice was connected while "2" and "3" were sent, so this one wait covers both the pushed
    // message and the one that was only stored.
    EXPECT_FALSE(aliceStream->ReadPacket(200ms).has_value());
    // All three messages count as unseen: being pushed to a live connection does not mark the
    // first two as seen.
    EXPECT_EQ(Web("GET", "/api/Messenger/chatRooms/noSeenCount", b.token).json["count"], 3);
}

TEST(ChatPushAlone, EachServiceAloneSaysItLeavesThePushOut) {
    for (const bool web : {true, false}) {
        // Capturing starts before the server does, and the inner block destroys the server before
        // the text is collected, so both its start and its shutdown are included. The search below
        // accepts other lines around the expected one.
        testing::internal::CaptureStderr();
        {
            HostedServer alone([web](ServerOptions& options) {
                options.runWeb = web;
                // Exactly one service runs per round: web alone must print the line with the
                // prefix "web", realtime alone with "rtc".
                options.runRealtime = !web;
            });
        }
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(
            said.find(std::string(web ? "web" : "rtc") + ": the other service runs in another process: chat "
                                                         "messages are not pushed (packet 2000)"),
            std::string::npos)
            << said;
    }
}

}  // namespace
}  // namespace BrenvoServer::Testing
