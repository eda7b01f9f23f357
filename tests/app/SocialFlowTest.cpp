// Friends and chat through the screens: one player's client against the real in-process servers, the
// other player acting over the same HTTP and TCP paths (one headless client runs at a time). A finds B
// and asks; B accepts from the menu; both friend lists follow A's connection; A writes while B's chat
// page is open (packet 2000 adds the bubble); B pages back through 60 messages and reports A.

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <tuple>

#include "../server_web/TestServer.h"
#include "ClientWorld.h"
#include "RtcTestSupport.h"
#include "api/Library/Extensions/StringExtensions.h"
#include "app/AllScenes.h"
#include "engine/Ui.h"
#include "online/Network/NetworkController.h"
#include "rtc/Models/PacketModel.h"
#include "server/storage/Storage.h"
#include "social/ChatController.h"
#include "social/ChatManager.h"
#include "social/ChatTime.h"
#include "social/OnlineCard.h"
#include "social/ReportUserController.h"

namespace AppTest {
namespace {

using Brenvo::Controllers::OnlineCard;
using Brenvo::Controllers::ReportUserController;
using BrenvoServer::Testing::Http;
using BrenvoServer::Testing::StreamProbe;
using nlohmann::json;

constexpr const char* kPassword = "password-123";
// The start-up's last step, the realtime memory write, runs beside the web worker, so game time keeps
// going while it is on its way; on a busy machine that takes many game seconds.
constexpr double kStartUpSeconds = 600;
const std::string kPanel = "Canvas/FriendsPanel/Card/";
const std::string kFriend = "Canvas/FriendsArea/MyFriendsScroll/MyFriendsHolder/MyFriendsCard/";

class SocialFlowTest : public ClientWorld {
protected:
    SocialFlowTest() { Brenvo::App::RegisterAllScenes(); }

    // A web request as the other player (logged in over HTTP from this machine).
    BrenvoServer::Testing::HttpResult Web(const std::string& method, const std::string& path,
                                          const std::string& token, const json& body = nullptr) {
        return Http(method, server->WebUrl() + path, body.is_null() ? std::string() : body.dump(), {},
                    {"deviceId: other-device", "Authorization: Bearer " + token});
    }
    std::string LogIn(const std::string& userName) {
        const json body{
            {"UserName", userName}, {"Password", Md5(kPassword)}, {"DeviceName", "pc"}, {"DeviceType", 0}};
        return Http("POST", server->WebUrl() + "/api/Users/Login", body.dump(), {},
                    {"deviceId: other-device"})
            .json.value("token", "");
    }
    static std::string Md5(const std::string& text);

    // Until the online client's own packet handler lands, chat packets are forwarded here the way it
    // forwards them: to OnGetNewMessage, for messages of other players.
    void ForwardChatPackets() {
        auto* network = Brenvo::Network::NetworkController::Instance;
        ASSERT_NE(network, nullptr);
        if (network->HasPacketHandler(2000)) return;
        network->SetPacketHandler(2000,
                                  [network](BrenvoRTC::Models::PacketModel packet) -> Engine::Task<void> {
                                      const auto content = json::parse(packet.Content.Dump());
                                      network->OnGetNewMessage.Invoke(content["type"], content["senderId"],
                                                                      content["chatId"], content["content"]);
                                      co_return;
                                  });
    }

    std::vector<std::string> Bubbles() {
        std::vector<std::string> out;
        Engine::Object* column = Rt().FindAllByName("FinalSingleMessageHolder").front();
        for (const auto& bubble : column->children()) {
            if (bubble->IsDestroyed()) continue;
            for (const char* side : {"Other", "Mine"}) {
                Engine::Object* s = bubble->Find(side);
                if (s && s->activeSelf())
                    out.push_back(s->FindDeep("Text")->GetComponent<Engine::Text>()->text);
            }
        }
        return out;
    }
};

std::string SocialFlowTest::Md5(const std::string& text) {
    return Brenvo::Library::Extensions::StringExtensions::ToMd5(text);
}

TEST_F(SocialFlowTest, TwoPlayersBecomeFriendsChatAndReport) {
    RestartServer(R"("messageSendLimit": 1000)");
    const Device bobDevice = PlayerDevice("bob_b", kPassword);
    const Device aliceDevice = PlayerDevice("alice_a", kPassword);
    PlayerDevice("carol_c", kPassword);

    // A finds B by user name and asks.
    Start(aliceDevice);
    ASSERT_TRUE(WaitForScene("MainScene", kStartUpSeconds));
    Press("FriendsBtn");
    Type("SearchInput", "bob");
    Press("SearchBtn");
    ASSERT_TRUE(RunUntil([&] { return Shown("FindUserCard"); }, 5));
    EXPECT_EQ(TextOf(kPanel + "SearchScroll/FindUserHolder/FindUserCard/Username"), "bob_b");
    Press(kPanel + "SearchScroll/FindUserHolder/FindUserCard/AddBtn");
    EXPECT_EQ(BoxText(), "می‌خواهی درخواست دوستی ارسال کنی؟");
    Press("YesBtn");
    ASSERT_TRUE(RunUntil([&] { return Notification() == "درخواست دوستی شما ارسال شد"; }, 5));
    Press(kPanel + "SearchScroll/FindUserHolder/FindUserCard/AddBtn");
    Press("YesBtn");
    EXPECT_TRUE(RunUntil([&] { return Notification() == "شما قبلا درخواست داده اید!"; }, 5));
    const int64_t alice = AccountId();
    Stop();

    // B sees it in the menu's pending list and both badges, and accepts.
    Start(bobDevice);
    ASSERT_TRUE(WaitForScene("MainScene", kStartUpSeconds));
    Press("FriendsBtn");
    ASSERT_TRUE(RunUntil([&] { return Shown("IncomingFriendsCard"); }, 5));
    EXPECT_EQ(TextOf(kPanel + "IncomingScroll/IncomingFriendsHolder/IncomingFriendsCard/Username"),
              "alice_a");
    EXPECT_TRUE(Shown("Canvas/FriendsBtn/IconBadge"));
    EXPECT_EQ(TextOf("Canvas/FriendsBtn/IconBadge/Text"), "1");
    EXPECT_EQ(TextOf(kPanel + "PopIconBadge/Text"), "1");
    // Found while the request waits, A may still be asked; the accept turns that card into a friend's.
    const std::string found = kPanel + "SearchScroll/FindUserHolder/FindUserCard/";
    Type("SearchInput", "alice");
    Press("SearchBtn");
    ASSERT_TRUE(RunUntil([&] { return Shown("FindUserCard"); }, 5));
    EXPECT_TRUE(Shown(found + "AddBtn"));
    EXPECT_FALSE(Shown(found + "FriendMark"));
    Press(kPanel + "IncomingScroll/IncomingFriendsHolder/IncomingFriendsCard/AcceptBtn");
    ASSERT_TRUE(
        RunUntil([&] { return !Shown("IncomingFriendsCard") && !Shown("Canvas/FriendsBtn/IconBadge"); }, 5));
    EXPECT_TRUE(Shown("IncomingFriendsListEmptySign"));
    EXPECT_TRUE(Shown(found + "FriendMark"));
    EXPECT_FALSE(Shown(found + "AddBtn"));
    // B asks C; C accepts elsewhere; the card shows C as a friend once B opens the panel again.
    Type("SearchInput", "carol");
    Press("SearchBtn");
    ASSERT_TRUE(
        RunUntil([&] { return Shown("FindUserCard") && TextOf(found + "Username") == "carol_c"; }, 5));
    Press(found + "AddBtn");
    Press("YesBtn");
    ASSERT_TRUE(RunUntil([&] { return Notification() == "درخواست دوستی شما ارسال شد"; }, 5));
    const std::string carolToken = LogIn("carol_c");
    const auto pendingForCarol = Web("GET", "/api/Friends/AddFriend/PendingList/0", carolToken);
    ASSERT_TRUE(pendingForCarol.json.is_array() && pendingForCarol.json.size() == 1u) << pendingForCarol.text;
    const json& asked = pendingForCarol.json[0];
    ASSERT_EQ(Web("POST", "/api/Friends/AddFriend/Response", carolToken,
                  {{"id", asked.contains("id") ? asked["id"] : asked["Id"]}, {"mode", 1}})
                  .status,
              200);
    EXPECT_TRUE(Shown(found + "AddBtn")) << "nothing told B yet";
    Press(kPanel + "FriendsCloseBtn");
    Press("FriendsBtn");
    EXPECT_TRUE(RunUntil([&] { return Shown(found + "FriendMark") && !Shown(found + "AddBtn"); }, 5));
    const int64_t bob = AccountId();
    // Found again, A is shown as a friend, with no request to send.
    Type("SearchInput", "alice");
    Press("SearchBtn");
    ASSERT_TRUE(RunUntil([&] { return Shown("FindUserCard"); }, 5));
    EXPECT_TRUE(Shown(kPanel + "SearchScroll/FindUserHolder/FindUserCard/FriendMark"));
    EXPECT_FALSE(Shown(kPanel + "SearchScroll/FindUserHolder/FindUserCard/AddBtn"));

    // Online state follows A's connection: the menu's online list and the chat screen's friend card.
    EXPECT_TRUE(RunUntil([&] { return Shown("AllFriendsListEmptySign"); }, 3));
    const std::string aliceToken = LogIn("alice_a");
    auto aliceStream = std::make_unique<StreamProbe>(server->RtcPort());
    aliceStream->ReadId();
    Http("POST", server->RtcApiUrl() + "/client/addDataOnMemory",
         json{{"Id", aliceStream->Id()}, {"Key", "myId"}, {"Value", alice}}.dump());
    ASSERT_TRUE(RunUntil([&] { return Shown("AllFriendsCard"); }, 5));
    EXPECT_EQ(TextOf(kPanel + "OnlineScroll/AllFriendsHolder/AllFriendsCard/Username"), "alice_a");
    SaveScreenshot("friends-online");
    // A challenge from the list says it went out.
    Press(kPanel + "OnlineScroll/AllFriendsHolder/AllFriendsCard/ChallengeBtn");
    EXPECT_TRUE(RunUntil([&] { return Notification() == OnlineCard::SentNotice; }, 5)) << Notification();
    std::optional<json> challenge;
    for (int i = 0; i < 5 && !(challenge && (*challenge)["Issue"] == 4000); ++i)
        challenge = aliceStream->ReadPacket();
    EXPECT_TRUE(challenge && (*challenge)["Issue"] == 4000);

    Press("ChatBtn");
    ASSERT_TRUE(WaitForScene("ChatScene"));
    ASSERT_TRUE(
        RunUntil([&] { return Shown("MyFriendsCard") && TextOf(kFriend + "OnlineText") == "Online"; }, 5));
    EXPECT_EQ(TextOf(kFriend + "Username"), "alice_a");
    SaveScreenshot("chat-friends");
    aliceStream.reset();
    EXPECT_TRUE(RunUntil([&] { return TextOf(kFriend + "OnlineText") == "Offline"; }, 5));

    // A's messages before B opens the chat count on the card; opening it shows them and clears the count.
    Web("POST", "/api/Messenger/chatRooms/pv/create", aliceToken, {{"targetUserId", bob}});
    const int64_t room =
        Web("POST", "/api/Messenger/chatRooms/chatRoom/checkHaveChat", aliceToken, {{"targetUserId", bob}})
            .json["id"];
    ASSERT_GT(room, 0);
    for (int i = 1; i <= 60; ++i)
        ASSERT_EQ(Web("POST", "/api/Messenger/messages/send", aliceToken,
                      {{"chatRoomId", room}, {"type", 1}, {"content", std::to_string(i).insert(0, 1, 'm')}})
                      .status,
                  200);
    ASSERT_TRUE(
        RunUntil([&] { return Shown(kFriend + "Badge") && TextOf(kFriend + "Badge/Text") == "60"; }, 5));
    Press("MyFriendsCard");
    ASSERT_TRUE(RunUntil([&] { return Shown("Singlechatpage") && Bubbles().size() == 20; }, 5));
    EXPECT_EQ(Bubbles().front(), "m41");
    EXPECT_EQ(Bubbles().back(), "m60");
    EXPECT_EQ(TextOf("PvUsername"), "alice_a");
    EXPECT_TRUE(RunUntil([&] { return !Shown(kFriend + "Badge"); }, 5));
    EXPECT_EQ(Brenvo::Controllers::ChatManager::instance->currentChatId, room);

    // Paging back: two older pages, then nothing more.
    for (size_t expected : {40u, 60u, 60u}) {
        Press("OlderBtn");
        EXPECT_TRUE(RunUntil([&] { return Bubbles().size() == expected; }, 5)) << expected;
    }
    Settle();
    const auto all = Bubbles();
    ASSERT_EQ(all.size(), 60u);
    for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i], std::to_string(i + 1).insert(0, 1, 'm'));

    // B writes; A's next message arrives as packet 2000 on B's connection and joins the open page.
    ForwardChatPackets();
    Type("ChatContent", "سلام alice");
    RunFor(0.1);  // the send button follows the field each frame
    Press("SendBtn");
    ASSERT_TRUE(RunUntil([&] { return Bubbles().back() == "سلام alice"; }, 5));
    EXPECT_EQ(Rt().FindAllByName("ChatContent").front()->GetComponent<Engine::InputField>()->text(), "");
    Web("POST", "/api/Messenger/messages/send", aliceToken,
        {{"chatRoomId", room}, {"type", 1}, {"content", "pushed"}});
    EXPECT_TRUE(RunUntil([&] { return Bubbles().back() == "pushed"; }, 5));

    // Reports with each reason, the free text trimmed.
    struct Reason {
        const char* toggle;
        const char* detail;
        const char* sent;
    };
    const Reason reasons[] = {{"Racist", "", "نژاد پرستی"},
                              {"Religious", "", "توهین به مقدسات"},
                              {"BadBehaviour", "", "گزارش استفاده از الفاظ رکیک"},
                              {"More", "  spam links  ", "spam links"}};
    for (const Reason& r : reasons) {
        Press("ReportBtn");
        Press(r.toggle);
        EXPECT_EQ(Shown("MoreDetail"), std::string(r.toggle) == "More");
        if (*r.detail) Type("MoreDetail", r.detail);
        Press("ReportSendBtn");
        EXPECT_TRUE(RunUntil([&] { return !Shown("ReportPanel"); }, 5)) << r.toggle;
        EXPECT_EQ(Notification(), ReportUserController::SentNotice);
    }
    Settle();
    BrenvoServer::Storage::Storage storage(serverData.path(),
                                           BrenvoTest::TestDatabaseSetting(serverData.path()));
    const auto reports = storage.reports.AboutPlayer(alice);
    ASSERT_EQ(reports.size(), std::size(reasons));
    for (size_t i = 0; i < reports.size(); ++i) {
        EXPECT_EQ(reports[i].reporterId, bob);
        EXPECT_EQ(reports[i].description, reasons[i].sent);
    }
}

// B's own client with A known over HTTP: A and B friends with a room.
class ChatPageTest : public SocialFlowTest {
protected:
    void SetUp() override {
        RestartServer(R"("messageSendLimit": 1, "messageSendWindowSeconds": 3600)");
        aliceDevice_ = PlayerDevice("alice_a", kPassword);
        bobDevice_ = PlayerDevice("bob_b", kPassword);
        aliceToken = LogIn("alice_a");
        const std::string bobToken = LogIn("bob_b");
        alice = Web("GET", "/api/Users/myId", aliceToken).json["id"];
        bob = Web("GET", "/api/Users/myId", bobToken).json["id"];
        const std::string request =
            Web("POST", "/api/Friends/AddFriend", aliceToken, {{"target", bob}}).json["Id"];
        ASSERT_EQ(
            Web("POST", "/api/Friends/AddFriend/Response", bobToken, {{"id", request}, {"mode", 1}}).status,
            200);
    }
    void OpenChatScene() {
        Start(bobDevice_);
        ASSERT_TRUE(WaitForScene("MainScene", kStartUpSeconds));
        Press("ChatBtn");
        ASSERT_TRUE(WaitForScene("ChatScene"));
        ASSERT_TRUE(RunUntil([&] { return Shown("MyFriendsCard"); }, 5));
    }
    bool SendPressable() {
        return Rt().FindAllByName("SendBtn").front()->GetComponent<Engine::Button>()->interactable;
    }

    Device aliceDevice_, bobDevice_;
    std::string aliceToken;
    int64_t alice = 0, bob = 0;
};

TEST_F(ChatPageTest, TheSendButtonTheLimitAndTheSpacing) {
    OpenChatScene();
    Press(kFriend.substr(0, kFriend.size() - 1));  // opening a friend's chat creates the room
    ASSERT_TRUE(RunUntil([&] { return Shown("Singlechatpage"); }, 5));
    EXPECT_GT(
        Web("POST", "/api/Messenger/chatRooms/chatRoom/checkHaveChat", aliceToken, {{"targetUserId", bob}})
            .json.value("id", int64_t{0}),
        0);

    std::string persian300;
    for (int i = 0; i < 300; ++i) persian300 += "س";
    struct Case {
        std::string text;
        bool pressable;
    };
    for (const Case& c :
         {Case{"", false}, Case{"x", true}, Case{persian300, true}, Case{persian300 + "x", false}}) {
        Type("ChatContent", c.text);
        RunFor(0.1);
        EXPECT_EQ(SendPressable(), c.pressable) << c.text.size();
    }

    Type("ChatContent", "first");
    RunFor(0.1);
    Press("SendBtn");
    ASSERT_TRUE(RunUntil([&] { return !Bubbles().empty(); }, 5));
    EXPECT_EQ(Bubbles(), std::vector<std::string>{"first"});
    RunFor(1.1);
    Type("ChatContent", "second");
    RunFor(0.1);
    Press("SendBtn");
    ASSERT_TRUE(RunUntil([&] { return Logged("HaveLimitOnSendMessage"); }, 5));
    EXPECT_EQ(Bubbles(), std::vector<std::string>{"first"}) << "a refused message adds nothing";
    EXPECT_EQ(Rt().FindAllByName("ChatContent").front()->GetComponent<Engine::InputField>()->text(),
              "second");

    auto* chat = Brenvo::Controllers::ChatController::Instance;
    ASSERT_NE(chat, nullptr);
    auto* column =
        Rt().FindAllByName("FinalSingleMessageHolder").front()->GetComponent<Engine::VerticalLayoutGroup>();
    // Each bubble fits its own text: the gaps between them stay even, whatever the longest message.
    EXPECT_EQ(column->spacing, chat->bubbleSpacing);
    chat->AddMessage(std::string(34, 'a'), false, true, chat->CurrentChatId());
    chat->AddMessage(std::string(80, 'b'), true, true, chat->CurrentChatId());
    EXPECT_EQ(column->spacing, chat->bubbleSpacing);
    EXPECT_EQ(column->padding.top, chat->bubbleSpacing);
    EXPECT_EQ(column->padding.bottom, chat->bubbleSpacing);
    chat->eachLineMaxChar = 0;
    EXPECT_EQ(chat->GetBoxBetweenSpace(chat->GetLineCountOfText(1000)), 150);
}

// The bubbles carry the local clock time they were sent at; a heading stands over the first message of
// each local day, also when older pages are put on top.
TEST_F(ChatPageTest, BubblesShowTheirTimeUnderADayHeading) {
    const char* savedZone = std::getenv("TZ");
    const std::string saved = savedZone ? savedZone : "";
    setenv("TZ", "IRST-3:30", 1);  // UTC+3:30, no daylight saving
    tzset();
    OpenChatScene();
    Press(kFriend.substr(0, kFriend.size() - 1));
    ASSERT_TRUE(RunUntil([&] { return Shown("Singlechatpage"); }, 5));
    Settle();
    auto* chat = Brenvo::Controllers::ChatController::Instance;
    ASSERT_NE(chat, nullptr);
    using Brenvo::Models::ParseTimestamp;
    // 20:29 UTC on 19 March is 23:59 in Tehran; 20:31 is past midnight: the first day of 1403.
    chat->AddMessage("سلام", false, true, chat->CurrentChatId(), ParseTimestamp("2024-03-19T20:29:00Z"));
    chat->AddMessage("سلام، سال نو مبارک!", true, true, chat->CurrentChatId(),
                     ParseTimestamp("2024-03-19T20:31:00Z"));
    chat->AddMessage("یک دست دیگر بازی کنیم؟", false, true, chat->CurrentChatId(),
                     ParseTimestamp("2024-03-20T08:05:00Z"));
    chat->AddMessage("بزن بریم", true, false, chat->CurrentChatId());
    std::vector<std::string> column;
    for (const auto& o : Rt().FindAllByName("FinalSingleMessageHolder").front()->children()) {
        if (o->IsDestroyed()) continue;
        if (Engine::Object* label = o->FindDeep("Label")) {
            column.push_back("# " + label->GetComponent<Engine::Text>()->text);
            continue;
        }
        for (const char* side : {"Other", "Mine"})
            if (Engine::Object* s = o->Find(side); s && s->activeSelf())
                column.push_back(s->FindDeep("Text")->GetComponent<Engine::Text>()->text + " " +
                                 s->FindDeep("Time")->GetComponent<Engine::Text>()->text);
    }
    ASSERT_EQ(column.size(), 7u);
    EXPECT_EQ(column[0], "# 29 اسفند 1402");
    EXPECT_EQ(column[1], "سلام 23:59");
    EXPECT_EQ(column[2], "# 1 فروردین 1403");
    EXPECT_EQ(column[3], "سلام، سال نو مبارک! 00:01");
    EXPECT_EQ(column[4], "یک دست دیگر بازی کنیم؟ 11:35") << "the same day: no heading";
    EXPECT_EQ(column[5], "# امروز");
    EXPECT_TRUE(column[6].starts_with("بزن بریم ")) << column[6];
    SaveScreenshot("chat-times-and-days");
    if (savedZone)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST(ChatTime, SolarDatesAndHeadings) {
    using Brenvo::Social::ToSolar;
    const struct {
        int gy, gm, gd, jy, jm, jd;
    } cases[] = {
        {2024, 3, 20, 1403, 1, 1},  {2024, 3, 19, 1402, 12, 29}, {2025, 3, 20, 1403, 12, 30},  // a leap year
        {2025, 3, 21, 1404, 1, 1},  {2023, 9, 22, 1402, 6, 31},  {2023, 9, 23, 1402, 7, 1},
        {2000, 1, 1, 1378, 10, 11}, {2026, 1, 1, 1404, 10, 11},
    };
    for (const auto& c : cases) {
        const auto s = ToSolar(c.gy, c.gm, c.gd);
        EXPECT_EQ(std::tie(s.year, s.month, s.day), std::tie(c.jy, c.jm, c.jd))
            << c.gy << "-" << c.gm << "-" << c.gd;
    }
    const int today = 20000;
    EXPECT_EQ(Brenvo::Social::DayHeading(today, today), "امروز");
    EXPECT_EQ(Brenvo::Social::DayHeading(today - 1, today), "دیروز");
    EXPECT_EQ(Brenvo::Social::DayHeading(19802, today), "1 فروردین 1403");  // 2024-03-20
}

TEST_F(ChatPageTest, TheReportPageShowsTheFreeTextOnlyForMore) {
    OpenChatScene();
    Press(kFriend.substr(0, kFriend.size() - 1));
    ASSERT_TRUE(RunUntil([&] { return Shown("Singlechatpage"); }, 5));
    Press("ReportBtn");
    Press("More");
    EXPECT_TRUE(Shown("MoreDetail"));
    Press("Racist");
    EXPECT_FALSE(Shown("MoreDetail"));
    auto isOn = [&](const char* name) {
        return Rt().FindAllByName(name).front()->GetComponent<Engine::Toggle>()->isOn();
    };
    EXPECT_TRUE(isOn("Racist"));
    EXPECT_FALSE(isOn("More"));
    EXPECT_FALSE(isOn("Religious"));
}

// A challenges online friend B from the challenge panel; the request reaches B's connection as packet
// 4000 from A's connection. (What A's client does with B's answer, 4001 or 4002, is the online client's.)
TEST_F(ChatPageTest, AnOnlineFriendIsChallengedFromTheChallengePanel) {
    StreamProbe bobStream(server->RtcPort());
    bobStream.ReadId();
    Http("POST", server->RtcApiUrl() + "/client/addDataOnMemory",
         json{{"Id", bobStream.Id()}, {"Key", "myId"}, {"Value", bob}}.dump());
    Start(aliceDevice_);
    ASSERT_TRUE(WaitForScene("MainScene", kStartUpSeconds));
    Press("FriendsBtn");
    Press("ChallengeListBtn");
    const std::string card =
        "Canvas/ChallengePanel/Card/OnlineFriendScroll/OnlineFriendHolder/OnlineFriendCard/";
    ASSERT_TRUE(RunUntil([&] { return Shown(card + "Username"); }, 5));
    EXPECT_EQ(TextOf(card + "Username"), "bob_b");
    EXPECT_FALSE(Shown("NotHaveFriend"));
    Press(card + "ChallengeBtn");
    ASSERT_TRUE(RunUntil([&] { return Notification() == "درخواست بازی ارسال شد لطفا صبر کنید "; }, 5));
    std::optional<json> request;
    for (int i = 0; i < 5 && !(request && (*request)["Issue"] == 4000); ++i) request = bobStream.ReadPacket();
    ASSERT_TRUE(request && (*request)["Issue"] == 4000) << (request ? request->dump() : "nothing");
    EXPECT_EQ((*request)["Id"], Brenvo::Network::NetworkController::Instance->Id().value_or("?"))
        << "from A's connection";
    // A request the server refuses (no such connection) is not announced as sent.
    Await(OnlineCard::Challenge("no-such-connection"));
    EXPECT_EQ(Notification(), OnlineCard::NotSentNotice);
}

// B, friends with A and C, has a room with each: A's holds 45 messages, C's 3. Work begun for one room
// (its first page, an older page) shows nothing once the player has opened another, or the same afresh.
class ChatRoomsTest : public SocialFlowTest {
protected:
    void SetUp() override {
        RestartServer(R"("messageSendLimit": 1000)");
        const Device aliceDevice = PlayerDevice("alice_a", kPassword),
                     carolDevice = PlayerDevice("carol_c", kPassword);
        bobDevice_ = PlayerDevice("bob_b", kPassword);
        const std::string bobToken = LogIn("bob_b");
        const int64_t bob = Web("GET", "/api/Users/myId", bobToken).json["id"];
        auto roomWith = [&](const std::string& name, int count, int64_t& id, int64_t& room) {
            const std::string token = LogIn(name);
            id = Web("GET", "/api/Users/myId", token).json["id"];
            const std::string request =
                Web("POST", "/api/Friends/AddFriend", token, {{"target", bob}}).json["Id"];
            ASSERT_EQ(Web("POST", "/api/Friends/AddFriend/Response", bobToken, {{"id", request}, {"mode", 1}})
                          .status,
                      200);
            Web("POST", "/api/Messenger/chatRooms/pv/create", token, {{"targetUserId", bob}});
            room =
                Web("POST", "/api/Messenger/chatRooms/chatRoom/checkHaveChat", token, {{"targetUserId", bob}})
                    .json["id"];
            ASSERT_GT(room, 0);
            for (int i = 1; i <= count; ++i)
                ASSERT_EQ(Web("POST", "/api/Messenger/messages/send", token,
                              {{"chatRoomId", room},
                               {"type", 1},
                               {"content", name.substr(0, 1) + std::to_string(i)}})
                              .status,
                          200);
        };
        roomWith("alice_a", 45, alice, aliceRoom);
        roomWith("carol_c", 3, carol, carolRoom);
        Start(bobDevice_);
        ASSERT_TRUE(WaitForScene("MainScene", kStartUpSeconds));
        Press("ChatBtn");
        ASSERT_TRUE(WaitForScene("ChatScene"));
        chat = Brenvo::Controllers::ChatController::Instance;
        ASSERT_NE(chat, nullptr);
    }
    // What the room's card does when pressed.
    void Open(int64_t player, int64_t room, const std::string& name) {
        Engine::Spawn(*chat, chat->FetchSinglePageInfo(player, room, name, "0"), "test.Open");
    }
    static std::vector<std::string> Messages(const std::string& prefix, int first, int last) {
        std::vector<std::string> out;
        for (int i = first; i <= last; ++i) out.push_back(prefix + std::to_string(i));
        return out;
    }
    // Until the page holds `expected`, and still after every reply has come and some frames have run.
    void ExpectPage(const std::vector<std::string>& expected) {
        EXPECT_TRUE(RunUntil([&] { return Bubbles() == expected; }, 5));
        Settle();
        RunFor(0.5);
        EXPECT_EQ(Bubbles(), expected);
    }

    Device bobDevice_;
    int64_t alice = 0, carol = 0, aliceRoom = 0, carolRoom = 0;
    Brenvo::Controllers::ChatController* chat = nullptr;
};

TEST_F(ChatRoomsTest, PagesForARoomLeftMeanwhileStayOutOfTheRoomShown) {
    // A's first page still on its way when C's room opens.
    Open(alice, aliceRoom, "alice_a");
    Open(carol, carolRoom, "carol_c");
    ExpectPage(Messages("c", 1, 3));

    // An older page of A's room asked for, then C's room opened.
    Open(alice, aliceRoom, "alice_a");
    ExpectPage(Messages("a", 26, 45));
    Press("OlderBtn");
    Open(carol, carolRoom, "carol_c");
    ExpectPage(Messages("c", 1, 3));

    // The same, with A's room opened afresh right after: its first page only, and paging goes on from it.
    Open(alice, aliceRoom, "alice_a");
    ExpectPage(Messages("a", 26, 45));
    Press("OlderBtn");
    Open(carol, carolRoom, "carol_c");
    Open(alice, aliceRoom, "alice_a");
    ExpectPage(Messages("a", 26, 45));
    EXPECT_EQ(chat->LoadedPages(), 1);
    Press("OlderBtn");
    ExpectPage(Messages("a", 6, 45));
}

}  // namespace
}  // namespace AppTest
