// Online duels end to end: the game client (through its screens, with the headless auto-player) against
// a second headless client that speaks the realtime protocol itself (its own TCP stream and HTTP calls
// from another loopback address, with its own account), both on the in-process server as referee.

#include <algorithm>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "../server_web/TestServer.h"
#include "ClientWorld.h"
#include "RtcTestSupport.h"
#include "ScreenCapture.h"
#include "api/ApiRequests/LeaderboardRequests.h"
#include "api/ApiRequests/UserApiRequests.h"
#include "app/Headless/DuelAutoPlayer.h"
#include "app/OnlineScenes.h"
#include "campaign/Campaign/CampaignData.h"
#include "campaign/OfflineController.h"
#include "core/Board/GameFlowController.h"
#include "core/Duel/AIFlowController.h"
#include "core/Keyboard/KeyboardController.h"
#include "core/Keyboard/LetterTyper.h"
#include "core/Keyboard/WordCard.h"
#include "engine/Ads.h"
#include "engine/Dispatcher.h"
#include "engine/HttpWorker.h"
#include "engine/Paths.h"
#include "engine/Strings.h"
#include "engine/Ui.h"
#include "online/Duel/NetworkGameFlowController.h"
#include "online/Match/GameModeSpliter.h"
#include "online/Match/MatchMakingController.h"
#include "online/Network/NetworkController.h"
#include "rewards/Store/StoreCatalogue.h"
#include "scenedata/SceneDataHolder.h"
#include "server/realtime/ClientHub.h"
#include "server/realtime/RealtimeServer.h"
#include "server/storage/RatingStore.h"
#include "server/web/LeaderboardClock.h"
#include "ui/NotifCard.h"

namespace AppTest {
namespace {

using Brenvo::ApiRequests::UserApiRequests;
using Brenvo::App::DuelAutoPlayer;
using Brenvo::Network::MatchMakingController;
using Brenvo::Network::NetworkController;
using Brenvo::Network::NetworkGameFlowController;
using BrenvoServer::Testing::Http;
using BrenvoServer::Testing::HttpResult;
using BrenvoServer::Testing::StreamProbe;
using nlohmann::json;

constexpr const char* PeerAddress = "127.0.0.2";
constexpr const char* PeerPassword = "5f4dcc3b5aa765d61d8327deb882cf99";
constexpr int Classic = 1;
constexpr int DeathMatch = 0;

// The second player: an account of its own, logged in and connected from PeerAddress, that queues,
// answers requests and plays words by itself.
class OnlinePeer {
public:
    // `tokenLink`: the stream is linked to the account with its web token, as the game client does, so
    // that the server holds its seat when it drops.
    OnlinePeer(BrenvoServer::ServerHost& server, const std::string& userName, bool tokenLink = false)
        : server_(server), tokenLink_(tokenLink) {
        Web("POST", "/api/Users/SignUp", {}, {{"UserName", userName}, {"Password", PeerPassword}});
        const auto login = Web(
            "POST", "/api/Users/Login", {},
            {{"UserName", userName}, {"Password", PeerPassword}, {"DeviceName", "pc"}, {"DeviceType", 0}});
        EXPECT_EQ(login.status, 200) << login.text;
        token_ = login.json.value("token", "");
        accountId = Web("GET", "/api/Users/myId", token_).json.value("id", int64_t{0});
        OpenStream();
        std::ifstream words(Engine::Paths::Asset("words/defaultDatabase.json"));
        for (const auto& word : json::parse(words))
            list_.push_back(Engine::Utf8ToUtf16(word.get<std::string>()));
    }

    // A call on the micro-service "main"; the parameters in the order given.
    using Params = std::vector<std::pair<std::string, json>>;
    HttpResult Call(const std::string& module, const std::string& function, const Params& params) {
        json list = json::array();
        for (const auto& [name, value] : params) list.push_back({{"ParameterName", name}, {"Value", value}});
        const json body{{"MicroServiceName", "main"},
                        {"ModuleName", module},
                        {"FunctionName", function},
                        {"Params", list}};
        return Http("POST", server_.RtcApiUrl() + "/microServices/callFunction", body.dump(), PeerAddress,
                    Auth());
    }
    // The stream ends (FIN); the peer is away.
    void Drop() { stream_->Close(); }
    // A new stream of the same account takes the seat back.
    bool Rejoin() {
        OpenStream();
        return Succeeded(Call("game", "rejoinGame", {{"netId", id}}));
    }
    bool Succeeded(const HttpResult& answer) {
        return answer.Code() == 1 && answer.Body().value("Success", false);
    }

    // Reads what has arrived; keeps the game packets for Take.
    void Pump() {
        while (auto packet = stream_->ReadPacket(std::chrono::milliseconds(3))) {
            const int issue = packet->value("Issue", 0);
            if (issue == 1003) {
                const json& content = (*packet)["Content"];
                used_.insert(Engine::Utf8ToUtf16(content.value("word", "")));
                scores[content.value("senderId", "")] += content.value("point", 0);
            }
            if (issue == 1001) scores.clear();
            if (issue == 1004) turn_ = (*packet)["Content"];
            if (issue == 1001) used_.clear();
            packets_.push_back(std::move(*packet));
        }
    }
    std::optional<json> Take(int issue) {
        Pump();
        for (auto it = packets_.begin(); it != packets_.end(); ++it)
            if (it->value("Issue", 0) == issue) {
                json packet = std::move(*it);
                packets_.erase(it);
                return packet;
            }
        return std::nullopt;
    }

    // On its own turn, sends the word of the list that the rules allow and `rank` rates highest (the
    // first such word of the list without a rank; once per turn).
    void PlayWhenItsTurn(const std::string& gameId) {
        Pump();
        if (!playing || turn_.is_null() || turn_.value("CurrentTurn", "") != id) return;
        const json turn = turn_;
        turn_ = nullptr;
        const std::u16string first = Engine::Utf8ToUtf16(turn.value("firstChar", ""));
        std::set<char16_t> excluded;
        for (const auto& c : turn["excludeChars"])
            excluded.insert(Engine::Utf8ToUtf16(c.get<std::string>())[0]);
        const std::u16string* best = nullptr;
        int bestRank = 0;
        for (const auto& word : list_) {
            if (word.size() < 2 || used_.count(word)) continue;
            if (!first.empty() && first[0] != u'\0' && word[0] != first[0]) continue;
            bool clean = true;
            for (char16_t c : word) clean = clean && !excluded.count(c);
            if (!clean) continue;
            const int r = rank ? rank(word) : 0;
            if (!best || r > bestRank) best = &word, bestRank = r;
            if (!rank) break;
        }
        if (!best) return;
        EXPECT_TRUE(
            Succeeded(Call("game", "checkWord", {{"gameId", gameId}, {"word", Engine::Utf16ToUtf8(*best)}})));
        ++wordsPlayed;
        lastWord = *best;
    }
    bool Played(const std::u16string& word) const { return used_.count(word) != 0; }

    std::string id;
    int64_t accountId = 0;
    bool playing = true;  // false: lets its turns run out
    int wordsPlayed = 0;
    std::u16string lastWord;
    std::function<int(const std::u16string&)> rank;
    std::map<std::string, int> scores;  // the points of this match's words by connection id

private:
    std::vector<std::string> Auth() const {
        if (!tokenLink_) return {};
        return {"Authorization: Bearer " + token_};
    }
    void OpenStream() {
        stream_ = std::make_unique<StreamProbe>(server_.RtcPort(), PeerAddress);
        id = stream_->ReadId();
        const auto claim =
            Http("POST", server_.RtcApiUrl() + "/client/addDataOnMemory",
                 json{{"Id", id}, {"Key", "myId"}, {"Value", accountId}}.dump(), PeerAddress, Auth());
        EXPECT_EQ(claim.Code(), 1) << claim.text;
    }
    HttpResult Web(const std::string& method, const std::string& path, const std::string& token,
                   const json& body = nullptr) {
        std::vector<std::string> headers{"deviceId: peer-device"};
        if (!token.empty()) headers.push_back("Authorization: Bearer " + token);
        return Http(method, server_.WebUrl() + path, body.is_null() ? std::string() : body.dump(),
                    PeerAddress, headers);
    }

    BrenvoServer::ServerHost& server_;
    bool tokenLink_ = false;
    std::string token_;
    std::unique_ptr<StreamProbe> stream_;
    std::vector<std::u16string> list_;
    std::set<std::u16string> used_;
    json turn_;
    std::deque<json> packets_;
};

class OnlineDuel : public ClientWorld {
protected:
    OnlineDuel() {
        Brenvo::App::RegisterOnlineScenes();
        MatchMakingController::drawIndex = nullptr;
    }
    ~OnlineDuel() override { MatchMakingController::drawIndex = nullptr; }
    // What a duel leaves running (the heart it took and its refill a second later) finishes first.
    void TearDown() override {
        if (!Running()) return;
        RunFor(1.5);
        Settle();
    }

    // The referee's settings (the server restarts with them): short duels, and nobody left alone in a
    // queue unless `queueWaitMs` says so.
    void GameSettings(int queueWaitMs = 600'000, int classicTarget = 8, int seatGraceMs = 20'000,
                      int classicTurnMs = 30'000) {
        Stop();
        server->Stop();
        BrenvoServer::ServerOptions options = server->Options();
        options.game.queueWaitMs = queueWaitMs;
        options.game.classicTargetScore = classicTarget;
        options.game.seatGraceMs = seatGraceMs;
        options.game.classicTurnMs = classicTurnMs;
        options.game.deathMatchTurnMs = 3'000;
        // The same two players queue again after a rated result, ratings apart by more than a window.
        options.game.ratingWindowPoints = 0;
        server = BrenvoTest::MakeTestServer(options);
        server->Start();
    }

    // The game's player in the main menu, connected, with the auto-player on a persistent object.
    void PlayerInMenu(const std::string& userName = "sara_1") {
        phone = InMainMenu(userName);
        ASSERT_TRUE(RunUntil(
            [] { return NetworkController::Instance && NetworkController::Instance->IsConnected(); }));
        ASSERT_TRUE(RunUntil([&] {
            const auto memory =
                Http("GET", server->RtcApiUrl() + "/client/readClientMemory?id=" + MyNetId() + "&dataType=0");
            return memory.Code() == 1 && memory.Body().contains("myId");
        }));
        Engine::Object* host = Rt().CreateObject("[AutoPlayer]");
        Rt().DontDestroyOnLoad(host);
        autoPlayer = host->AddComponent<DuelAutoPlayer>();
    }
    // Runs frames until `done` holds, giving the server's own clock (queue and turn timers) real time:
    // short slices of game time with a pause between them. False after `realSeconds`.
    bool Until(const std::function<bool()>& done, double realSeconds = 30) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(realSeconds);
        while (std::chrono::steady_clock::now() < deadline) {
            if (RunUntil(done, 0.2)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }
    // A home button of the result panel: the interstitial advertisement, closed, then the menu.
    void GoHome(const std::string& homeButton) {
        Press(homeButton);
        ASSERT_TRUE(Until([] {
            return Engine::Runtime::Current().Find(Engine::InterstitialAd::CloseButtonName) != nullptr;
        }));
        Press(Engine::InterstitialAd::CloseButtonName);
        ASSERT_TRUE(WaitForScene("MainScene"));
    }
    std::string MyNetId() { return NetworkController::Instance->Id().value_or(""); }
    // The texts of every notification card in view, bottom to top.
    std::vector<std::string> ShownNotices() {
        std::vector<std::string> texts;
        Engine::Object* canvas = Rt().FindWithTag("Canvas");
        if (!canvas) return texts;
        for (size_t i = 0; i < canvas->ChildCount(); ++i) {
            Engine::Object* child = canvas->Child(i);
            auto* card = child->GetComponent<Brenvo::Controllers::NotifCard>();
            if (card && child->ActiveInHierarchy() && card->notifText) texts.push_back(card->notifText->text);
        }
        return texts;
    }
    bool NoticeShown(const std::string& fragment) {
        for (const std::string& text : ShownNotices())
            if (text.find(fragment) != std::string::npos) return true;
        return false;
    }
    // The points shown beside `word` on `side`'s column; "" when the word is not there.
    std::string PointsBeside(Brenvo::Enums::TurnSelection side, const std::u16string& word) {
        auto* board = Duel()->gameFlowController;
        Engine::Object* holder =
            side == Brenvo::Enums::TurnSelection::Mine ? board->MineTextHolder : board->OtherTextHolder;
        for (auto* card : holder->GetComponentsInChildren<Brenvo::Controllers::WordCard>(true))
            if (card->Wordtext && card->Wordtext->text == Engine::Utf16ToUtf8(word) && card->PointText)
                return card->PointText->text;
        return "";
    }
    // Cuts the client's stream by the server's hand; the account's seat is then held.
    void CutMyStream() {
        const auto memory =
            Http("GET", server->RtcApiUrl() + "/client/readClientMemory?id=" + MyNetId() + "&dataType=0");
        ASSERT_TRUE(server->Realtime()->Hub().CloseAccount(memory.Body()["myId"].get<int64_t>()));
    }
    NetworkGameFlowController* Duel() { return NetworkGameFlowController::Instance; }

    // Both in the queue of `type`; the client's duel screen loaded and the match started on both sides.
    void QueueBoth(OnlinePeer& peer, int type) {
        Rt().LoadScene("OnlineScene");
        ASSERT_TRUE(WaitForScene("OnlineScene"));
        QueueBothFromOnlineScene(peer, type);
    }
    void QueueBothFromOnlineScene(OnlinePeer& peer, int type) {
        Settle();
        Press(type == Classic ? "QuickMatchBtn" : "DeathMatchBtn");
        ASSERT_TRUE(Until([&] { return Shown("SearchingPanel"); }));
        EXPECT_FALSE(Rt().Find("QuickMatchBtn")->GetComponent<Engine::Button>()->interactable);
        ASSERT_TRUE(
            peer.Succeeded(peer.Call("matchMaking", "addToQueue", {{"netId", peer.id}, {"type", type}})));
        std::optional<json> made;
        ASSERT_TRUE(Until([&] { return (made = peer.Take(1000)).has_value(); }));
        channel = (*made)["Content"].get<std::string>();
        ReadyBoth(peer);
    }
    // The client's duel screen shows the channel `channel`; the peer says it is ready; both start.
    void ReadyBoth(OnlinePeer& peer) {
        ASSERT_TRUE(Until([&] { return Duel() && Duel()->_channelName == channel; }));
        ASSERT_TRUE(
            peer.Succeeded(peer.Call("game", "readyGame", {{"netId", peer.id}, {"gameId", channel}})));
        ASSERT_TRUE(Until([&] { return Duel() && Duel()->Started(); }));
        EXPECT_TRUE(peer.Take(1001).has_value());
    }
    // The peer asks for a rematch of a duel the player won; its request shows on the win panel.
    // The seconds in the opponent's away notice; -1 while none is shown.
    int AwaySecondsShown() {
        const std::string prefix = std::string(NetworkGameFlowController::OpponentAwayText) + " (";
        for (const std::string& text : ShownNotices())
            if (text.rfind(prefix, 0) == 0) return std::stoi(text.substr(prefix.size()));
        return -1;
    }
    // The peer leaves its duel, so the player's win panel shows.
    void PeerLeaves(OnlinePeer& peer) {
        ASSERT_TRUE(peer.Succeeded(peer.Call("game", "leaveGame", {{"netId", peer.id}})));
        ASSERT_TRUE(Until([&] { return Shown("Canvas/WinLosePanel/WinBox"); }, 5));
    }
    // The peer joins the custom match `channel` and both get ready.
    void PeerJoinsTheMatch(OnlinePeer& peer) {
        ASSERT_TRUE(peer.Succeeded(peer.Call("matchMaking", "createOrJoinCustomMatch",
                                             {{"netId", peer.id}, {"matchId", channel}, {"type", Classic}})));
        ReadyBoth(peer);
    }
    void PeerAsksForARematch(OnlinePeer& peer) {
        const auto asked = peer.Call("matchMaking", "requestToJoinMatch",
                                     {{"senderId", peer.id}, {"opponentId", MyNetId()}, {"type", Classic}});
        ASSERT_TRUE(peer.Succeeded(asked));
        channel = asked.Body()["Result"].get<std::string>();
        ASSERT_TRUE(Until([&] { return Shown("Canvas/WinLosePanel/WinBox/Card/RematchRequest"); }));
    }
    // Plays until the server names a winner; the winner's connection id.
    std::string PlayToTheEnd(OnlinePeer& peer) {
        std::optional<json> ended;
        EXPECT_TRUE(Until(
            [&] {
                peer.PlayWhenItsTurn(channel);
                if (!ended) ended = peer.Take(1002);
                return ended && Duel() && Duel()->Won().has_value();
            },
            120));
        if (!ended) return "";
        const std::string winner = (*ended)["Content"].get<std::string>();
        EXPECT_EQ(*Duel()->Won(), winner == MyNetId());
        EXPECT_TRUE(Until(
            [&] {
                return Shown(winner == MyNetId() ? "Canvas/WinLosePanel/WinBox"
                                                 : "Canvas/WinLosePanel/LoseBox");
            },
            5));
        return winner;
    }

    Device phone;
    DuelAutoPlayer* autoPlayer = nullptr;
    std::string channel;
};

TEST_F(OnlineDuel, BothQueueAndDuelToAResultInEachMatchType) {
    GameSettings();
    PlayerInMenu();
    OnlinePeer peer(*server, "reza_2");
    int games = 0;
    for (const int type : {Classic, DeathMatch}) {
        SCOPED_TRACE(type == Classic ? "Classic" : "death match");
        peer.playing = type == Classic;  // in the death match the peer lets its turns run out
        QueueBoth(peer, type);
        EXPECT_EQ(NetworkController::Instance->CurrentMatchType, static_cast<Brenvo::Enums::MatchType>(type));
        EXPECT_EQ(TextOf("Canvas/MainPanel/Banner/OtherSide/OtherName"), "reza_2");
        EXPECT_EQ(TextOf("Canvas/MainPanel/Banner/MineSide/MineName"), "sara_1");
        const std::string winner = PlayToTheEnd(peer);
        ++games;
        if (type == Classic) {
            // Words of both sides reached the board, each side's in its own column.
            EXPECT_GT(Duel()->GetUsedWordCount(), 1);
            const auto* board = Duel()->gameFlowController;
            EXPECT_GT(board->CardCount(Brenvo::Enums::TurnSelection::Mine), 0u);
            EXPECT_GT(board->CardCount(Brenvo::Enums::TurnSelection::Other), 0u);
            // A win by the last word needs no reason.
            if (winner == MyNetId()) {
                EXPECT_NE(Notification(), NetworkGameFlowController::OpponentLeftNotice);
            }
        } else if (autoPlayer->wordsSent > 0) {
            // The peer let its turn run out, so the death match is the player's, and the player is told.
            EXPECT_EQ(winner, MyNetId());
            EXPECT_TRUE(
                Until([&] { return Notification() == NetworkGameFlowController::OpponentTimeUpNotice; }, 5))
                << Notification();
        }
        Settle();
        const auto [wins, losses] = Await(UserApiRequests::GetWinAndLoseCount());
        EXPECT_EQ(wins + losses, games);
        // Home: the menu.
        GoHome("Canvas/WinLosePanel/" + std::string(winner == MyNetId() ? "WinBox" : "LoseBox") +
               "/Card/HomeBtn");
    }
}

// Both ratings move the right way, both boards show both players, and the weekly board empties at the
// turn of the week (the board's clock set forward to the next Saturday in Tehran).
TEST_F(OnlineDuel, ARatedDuelMovesBothRatingsOntoBothBoards) {
    using Brenvo::ApiRequests::LeaderboardRequests;
    GameSettings();
    PlayerInMenu();
    OnlinePeer peer(*server, "reza_2");
    peer.playing = true;
    QueueBoth(peer, Classic);
    const std::string winner = PlayToTheEnd(peer);
    ASSERT_FALSE(winner.empty());
    Settle();
    const bool iWon = winner == MyNetId();
    const auto mine = Await(LeaderboardRequests::GetRecord(0));
    const auto theirs = Await(LeaderboardRequests::GetRecord(peer.accountId));
    ASSERT_TRUE(mine && theirs);
    EXPECT_EQ(mine->classic.games, 1);
    EXPECT_EQ(theirs->classic.games, 1);
    EXPECT_EQ(mine->classic.rating > 1500, iWon);
    EXPECT_EQ(theirs->classic.rating > 1500, !iWon);
    EXPECT_EQ(mine->battleRoyal.games, 0);
    EXPECT_EQ(mine->wins + theirs->wins, 1);
    EXPECT_FALSE((iWon ? mine : theirs)->longestWord.empty());  // the referee passed the words on

    for (const bool weekly : {false, true}) {
        const auto board = Await(LeaderboardRequests::GetTop("Classic", weekly, 100));
        ASSERT_EQ(board.entries.size(), 2u) << weekly;
        EXPECT_EQ(board.entries[0].userName, iWon ? "sara_1" : "reza_2");
        EXPECT_EQ(board.entries[1].userName, iWon ? "reza_2" : "sara_1");
        EXPECT_EQ(Await(LeaderboardRequests::GetMine("Classic", weekly)).myRank, iWon ? 1 : 2);
    }
    const int64_t now = BrenvoServer::LeaderboardNow();
    BrenvoServer::SetLeaderboardClockOffset(BrenvoServer::Storage::TehranWeekStart(now) + 7 * 86'400'000LL -
                                            now);
    EXPECT_TRUE(Await(LeaderboardRequests::GetTop("Classic", true, 100)).entries.empty());
    EXPECT_EQ(Await(LeaderboardRequests::GetMine("Classic", true)).myRank, std::nullopt);
    EXPECT_EQ(Await(LeaderboardRequests::GetTop("Classic", false, 100)).entries.size(), 2u);
    BrenvoServer::SetLeaderboardClockOffset(0);
}

// The rating screens after a rated duel: the opponent's rating on the banner, the leaderboard with
// both players in order and the player's own row pinned under the list (also on a board the player is
// not on), its tabs switching boards, and the record on the profile page.
TEST_F(OnlineDuel, TheRatingScreensShowARatedDuel) {
    using Brenvo::ApiRequests::LeaderboardRequests;
    GameSettings();
    PlayerInMenu();
    OnlinePeer peer(*server, "reza_2");
    QueueBoth(peer, Classic);
    const std::string otherRating = "Canvas/MainPanel/Banner/OtherSide/OtherRatingBox";
    ASSERT_TRUE(Until([&] { return Shown(otherRating); }));
    EXPECT_EQ(TextOf(otherRating + "/Rating"), "امتیاز 1500");
    SaveScreenshot("online-duel-opponent-rating");
    const std::string winner = PlayToTheEnd(peer);
    ASSERT_FALSE(winner.empty());
    const bool iWon = winner == MyNetId();
    Settle();
    const auto mine = Await(LeaderboardRequests::GetRecord(0));
    ASSERT_TRUE(mine);
    ASSERT_TRUE(Until(
        [&] {
            return Shown("Canvas/WinLosePanel/" + std::string(iWon ? "WinBox" : "LoseBox") +
                         "/Card/RatingBox");
        },
        5));
    SaveScreenshot("online-result-rating");
    GoHome("Canvas/WinLosePanel/" + std::string(iWon ? "WinBox" : "LoseBox") + "/Card/HomeBtn");

    // The profile page: the record as the service holds it.
    Press("Canvas/TopBar/ProfileBtn");
    const std::string record = "Canvas/ProfilePanel/Panel/RecordCard/";
    ASSERT_TRUE(Until(
        [&] { return TextOf(record + "ClassicRating/Value") == std::to_string(mine->classic.rating); }));
    EXPECT_EQ(TextOf(record + "Wins/Value"), iWon ? "1" : "0");
    EXPECT_EQ(TextOf(record + "Losses/Value"), iWon ? "0" : "1");
    EXPECT_EQ(TextOf(record + "Streak/Value"), iWon ? "1" : "0");
    EXPECT_EQ(TextOf(record + "BestStreak/Value"), iWon ? "1" : "0");
    EXPECT_EQ(TextOf(record + "DeathMatchRating/Value"), "1500");
    EXPECT_EQ(TextOf(record + "BestWord/Value"), mine->bestWord.empty() ? "-" : mine->bestWord);
    SaveScreenshot("profile-record");

    Rt().LoadScene("OnlineScene");
    ASSERT_TRUE(WaitForScene("OnlineScene"));
    Press("LeaderboardBtn");
    const std::string card = "Canvas/LeaderboardPanel/Card/";
    Engine::Object* rows = Rt().Find(card + "RowsScroll/RowsHolder");
    ASSERT_NE(rows, nullptr);
    const auto rowText = [&](size_t row, const std::string& part) {
        return row < rows->children().size()
                   ? TextOf(card + "RowsScroll/RowsHolder/" + rows->children()[row]->name() + "/" + part)
                   : std::string();
    };
    const std::string first = iWon ? "sara_1" : "reza_2", second = iWon ? "reza_2" : "sara_1";
    struct Board {
        const char* tab;
        bool deathMatch, weekly;
        size_t rows;
    };
    // A board's answers are all in once no request is in flight and none waits on the main-thread queue
    // (otherwise a board with no rows, after another with none, would pass before its own answers came).
    const auto answered = [] {
        return Engine::HttpWorker::Instance().InFlight() == 0 && Engine::Dispatcher::Main().Pending() == 0;
    };
    // This week's Classic board first; then each tab changes one of the two choices.
    for (const Board& board :
         {Board{nullptr, false, true, 2}, Board{"TypeTabs/DeathMatchTab", true, true, 0},
          Board{"PeriodTabs/AllTab", true, false, 0}, Board{"TypeTabs/ClassicTab", false, false, 2}}) {
        SCOPED_TRACE(board.tab ? board.tab : "opened");
        if (board.tab) Press(card + board.tab);
        ASSERT_TRUE(Until([&] {
            return answered() && rows->children().size() == board.rows &&
                   Shown(card + "EmptyText") == (board.rows == 0) &&
                   TextOf(card + "MyRow/Rank") == (board.rows ? (iWon ? "1" : "2") : "-");
        })) << rows->children().size();
        for (const auto& [tab, chosen] :
             std::vector<std::pair<std::string, bool>>{{"TypeTabs/ClassicTab", !board.deathMatch},
                                                       {"TypeTabs/DeathMatchTab", board.deathMatch},
                                                       {"PeriodTabs/WeekTab", board.weekly},
                                                       {"PeriodTabs/AllTab", !board.weekly}})
            EXPECT_EQ(Rt().Find(card + tab)->GetComponent<Engine::Button>()->interactable, !chosen) << tab;
        EXPECT_EQ(TextOf(card + "MyRow/Username"), "sara_1");
        if (board.rows == 0) {
            EXPECT_EQ(TextOf(card + "MyRow/Rating"), "-");
            continue;
        }
        EXPECT_EQ(rowText(0, "Rank"), "1");
        EXPECT_EQ(rowText(0, "Username"), first);
        EXPECT_EQ(rowText(1, "Rank"), "2");
        EXPECT_EQ(rowText(1, "Username"), second);
        EXPECT_GT(std::stoi(rowText(0, "Rating")), std::stoi(rowText(1, "Rating")));
        EXPECT_EQ(TextOf(card + "MyRow/Rating"), std::to_string(mine->classic.rating));
        EXPECT_EQ(rowText(iWon ? 0 : 1, "Rating"), std::to_string(mine->classic.rating));
        if (!board.tab) SaveScreenshot("leaderboard");
    }
    Press(card + "CloseBtn");
    EXPECT_FALSE(Shown("Canvas/LeaderboardPanel"));
}

// The result card shows the rating's change with its sign: a death match the player wins (the peer
// lets its turns run out), then one the player loses (the player's turns run out).
TEST_F(OnlineDuel, TheResultCardShowsTheRatingChangeWithItsSign) {
    using Brenvo::ApiRequests::LeaderboardRequests;
    GameSettings();
    PlayerInMenu();
    OnlinePeer peer(*server, "reza_2");
    for (const bool playerPlays : {true, false}) {
        SCOPED_TRACE(playerPlays ? "won" : "lost");
        peer.playing = !playerPlays;
        autoPlayer->gameObject()->SetActive(playerPlays);
        QueueBoth(peer, DeathMatch);
        const std::string winner = PlayToTheEnd(peer);
        ASSERT_EQ(winner == MyNetId(), playerPlays);
        const std::string box =
            "Canvas/WinLosePanel/" + std::string(playerPlays ? "WinBox" : "LoseBox") + "/Card/RatingBox";
        ASSERT_TRUE(Until([&] { return Shown(box); }, 5));
        const auto mine = Await(LeaderboardRequests::GetRecord(0));
        ASSERT_TRUE(mine && !mine->history.empty());
        const auto& last = mine->history.front();
        EXPECT_EQ(last.matchType, "BattleRoyal");
        EXPECT_EQ(last.rating, mine->battleRoyal.rating);
        const std::string change = TextOf(box + "/Change");
        ASSERT_FALSE(change.empty());
        EXPECT_EQ(change[0], playerPlays ? '+' : '-') << change;
        EXPECT_EQ(std::stoi(change), last.change);
        EXPECT_EQ(TextOf(box + "/Rating"), "امتیاز " + std::to_string(last.rating));
        GoHome(box.substr(0, box.size() - std::string("RatingBox").size()) + "HomeBtn");
    }
}

TEST_F(OnlineDuel, ARefusedWordKeepsTheTurn) {
    GameSettings();
    PlayerInMenu();
    OnlinePeer peer(*server, "reza_2");
    autoPlayer->gameObject()->SetActive(false);  // the player types by hand here
    QueueBoth(peer, Classic);
    // Let the peer play until it is the player's turn.
    ASSERT_TRUE(Until([&] {
        peer.PlayWhenItsTurn(channel);
        return Duel()->MyTurn();
    }));
    const uint64_t turn = Duel()->TurnSerial();
    while (peer.Take(1003)) {
    }
    auto* keys = Brenvo::Controllers::KeyboardController::Instance;
    const std::u16string start = Duel()->_firstChar ? std::u16string(1, Duel()->_firstChar) : u"";
    keys->CurrentWord(start + u"ققققق");
    RunFor(0.1);
    Press("Canvas/MainPanel/EntryBar/SendBtn");
    ASSERT_TRUE(Until([&] {
        return Rt().Find("Canvas/MainPanel/WordTimer/Fill Area/Fill")->GetComponent<Engine::Image>()->color ==
               NetworkGameFlowController::RejectColor;
    }));
    EXPECT_FALSE(Duel()->isOnceSend);
    // After half a second the colour and the start letter come back; the turn is still the player's.
    RunFor(0.6);
    EXPECT_EQ(Rt().Find("Canvas/MainPanel/WordTimer/Fill Area/Fill")->GetComponent<Engine::Image>()->color,
              NetworkGameFlowController::NormalColor);
    EXPECT_EQ(keys->CurrentWord(), start);
    EXPECT_TRUE(Duel()->MyTurn());
    EXPECT_EQ(Duel()->TurnSerial(), turn);
    EXPECT_FALSE(peer.Take(1003).has_value());

    // A good word then stands, once: a second press while it is being checked sends nothing.
    const std::u16string word = Await(Duel()->findWord(start));
    ASSERT_FALSE(word.empty());
    keys->CurrentWord(word);
    RunFor(0.1);
    Press("Canvas/MainPanel/EntryBar/SendBtn");
    Press("Canvas/MainPanel/EntryBar/SendBtn");
    ASSERT_TRUE(Until([&] { return Duel()->TurnSerial() > turn && !Duel()->usedWords.empty(); }));
    EXPECT_FALSE(Duel()->MyTurn());
    EXPECT_TRUE(peer.Take(1003).has_value());
    RunFor(0.5);
    EXPECT_FALSE(peer.Take(1003).has_value());
    EXPECT_EQ(Duel()->usedWords.back(), word);
    EXPECT_EQ(Duel()->gameFlowController->CardCount(Brenvo::Enums::TurnSelection::Mine), 1u);
}

// The hint button on the player's own turn, after a word on the board: the search runs on the hint
// worker over the online duel's list and writes a word the referee then accepts.
TEST_F(OnlineDuel, AHintOnThePlayersTurnWritesAWordTheRefereeAccepts) {
    GameSettings();
    PlayerInMenu();
    SetMeta("help", "3");
    OnlinePeer peer(*server, "reza_2");
    autoPlayer->gameObject()->SetActive(false);  // the player types by hand here
    QueueBoth(peer, Classic);
    auto* keys = Brenvo::Controllers::KeyboardController::Instance;
    // The player's turn with a word on the board (the hint panel shows only then).
    ASSERT_TRUE(Until([&] {
        peer.PlayWhenItsTurn(channel);
        return Duel()->MyTurn() || !Duel()->usedWords.empty();
    }));
    if (Duel()->usedWords.empty()) {  // the player opens: a first word of any letter
        keys->CurrentWord(Await(Duel()->findWord(u"")));
        RunFor(0.1);
        Press("Canvas/MainPanel/EntryBar/SendBtn");
    }
    ASSERT_TRUE(Until([&] {
        peer.PlayWhenItsTurn(channel);
        return Duel()->MyTurn() && !Duel()->usedWords.empty();
    }));
    const uint64_t turn = Duel()->TurnSerial();
    const std::u16string start = Duel()->_firstChar ? std::u16string(1, Duel()->_firstChar) : u"";
    ASSERT_FALSE(start.empty());
    ASSERT_TRUE(Until([&] { return Shown("Canvas/MainPanel/EntryBar/HelpPanel"); }, 5));

    Press("Canvas/MainPanel/EntryBar/HelpPanel/HelpBtn");
    ASSERT_TRUE(Until([&] { return keys->CurrentWord().size() > start.size(); }, 10));
    const std::u16string word = keys->CurrentWord();
    EXPECT_TRUE(word.starts_with(start));
    EXPECT_EQ(std::count(Duel()->usedWords.begin(), Duel()->usedWords.end(), word), 0);
    EXPECT_EQ(Meta("help"), "2");

    RunFor(0.1);
    Press("Canvas/MainPanel/EntryBar/SendBtn");
    ASSERT_TRUE(Until([&] { return Duel()->TurnSerial() > turn && Duel()->usedWords.back() == word; }));
    EXPECT_FALSE(Duel()->MyTurn());
}

TEST_F(OnlineDuel, LeavingGivesTheOtherTheWinEitherWay) {
    GameSettings();
    PlayerInMenu();
    OnlinePeer peer(*server, "reza_2");
    // The player leaves through the close button and its question.
    QueueBoth(peer, Classic);
    Press("Canvas/MainPanel/Banner/CloseBtn");
    ASSERT_TRUE(Until([&] { return BoxText() == NetworkGameFlowController::LeaveQuestion; }));
    Press("YesBtn");
    std::optional<json> ended;
    ASSERT_TRUE(Until([&] {
        if (!ended) ended = peer.Take(1002);
        return ended && Duel()->Won().has_value();
    }));
    EXPECT_EQ((*ended)["Content"], peer.id);
    EXPECT_FALSE(*Duel()->Won());
    ASSERT_TRUE(Until([&] { return Shown("Canvas/WinLosePanel/LoseBox"); }, 5));

    // The peer leaves the next one.
    GoHome("Canvas/WinLosePanel/LoseBox/Card/HomeBtn");
    QueueBoth(peer, Classic);
    ASSERT_TRUE(peer.Succeeded(peer.Call("game", "leaveGame", {{"netId", peer.id}})));
    ASSERT_TRUE(Until([&] { return Duel()->Won().has_value(); }));
    EXPECT_TRUE(*Duel()->Won());
    ASSERT_TRUE(Until([&] { return Shown("Canvas/WinLosePanel/WinBox"); }, 5));
    EXPECT_TRUE(Until([&] { return Notification() == NetworkGameFlowController::OpponentLeftNotice; }, 5))
        << Notification();
    Settle();
    const auto [wins, losses] = Await(UserApiRequests::GetWinAndLoseCount());
    EXPECT_EQ(wins, 1);
    EXPECT_EQ(losses, 1);
}

TEST_F(OnlineDuel, ADroppedStreamComesBackToTheSameDuel) {
    GameSettings();
    PlayerInMenu();
    OnlinePeer peer(*server, "reza_2");
    QueueBoth(peer, Classic);
    NetworkController::Instance->resumeFirstPauseSeconds = 0.05;
    const std::string oldId = MyNetId();
    const auto memory =
        Http("GET", server->RtcApiUrl() + "/client/readClientMemory?id=" + oldId + "&dataType=0");
    const int64_t account = memory.Body()["myId"].get<int64_t>();
    // The server ends the stream; the client opens another and takes its seat back.
    ASSERT_TRUE(server->Realtime()->Hub().CloseAccount(account));
    ASSERT_TRUE(Until([&] { return Duel()->Reconnecting(); }, 10));
    EXPECT_TRUE(NoticeShown(NetworkGameFlowController::ReconnectingText));
    std::optional<json> away, back;
    ASSERT_TRUE(Until([&] {
        if (!away) away = peer.Take(1006);
        if (!back) back = peer.Take(1007);
        return back && !Duel()->Reconnecting();
    }));
    ASSERT_TRUE(away);
    EXPECT_EQ((*away)["Content"]["Id"], oldId);
    EXPECT_EQ((*back)["Content"]["NewId"], MyNetId());
    EXPECT_NE(MyNetId(), oldId);
    EXPECT_FALSE(Duel()->Ended());
    // The duel goes on on the same screen to a result.
    EXPECT_FALSE(PlayToTheEnd(peer).empty());
}

TEST_F(OnlineDuel, AWordPlayedDuringACutShowsItsPointsAndNoStaleNoticeComesBack) {
    GameSettings(600'000, 100);  // a target no one word reaches
    PlayerInMenu();
    OnlinePeer peer(*server, "reza_2");
    QueueBoth(peer, Classic);
    NetworkController::Instance->resumeFirstPauseSeconds = 0.05;
    // The peer's turn (the auto-player answers the client's first turn when it has it).
    ASSERT_TRUE(Until([&] { return Duel()->TurnSerial() > 0 && !Duel()->MyTurn(); }));
    ASSERT_NO_FATAL_FAILURE(CutMyStream());
    // The client runs no frame until the peer has played: the word reaches it only in the duel's state.
    std::optional<json> away;
    for (int i = 0; i < 500 && !away; ++i)
        if (!(away = peer.Take(1006))) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(away);
    peer.PlayWhenItsTurn(channel);
    ASSERT_EQ(peer.wordsPlayed, 1);
    const std::u16string word = peer.lastWord;
    const int points = static_cast<int>(word.size());

    std::optional<json> back;
    ASSERT_TRUE(Until([&] {
        if (!back) back = peer.Take(1007);
        return back && !Duel()->Reconnecting() &&
               !PointsBeside(Brenvo::Enums::TurnSelection::Other, word).empty();
    }));
    EXPECT_EQ(PointsBeside(Brenvo::Enums::TurnSelection::Other, word), "+" + std::to_string(points));
    EXPECT_TRUE(Until(
        [&] { return Duel()->gameFlowController->Score(Brenvo::Enums::TurnSelection::Other) == points; }));
    // Past the short "back" notice the reconnect notice under it is gone too.
    RunFor(3);
    EXPECT_FALSE(NoticeShown(NetworkGameFlowController::ReconnectingText));
    SaveScreenshot("duel-rejoined");
    EXPECT_FALSE(Duel()->Ended());
}

TEST_F(OnlineDuel, TheOpponentsAwayNoticeCountsDownAndGoesWhenItIsBack) {
    GameSettings();
    PlayerInMenu();
    OnlinePeer peer(*server, "reza_2", true);
    QueueBoth(peer, Classic);
    auto secondsShown = [&] { return AwaySecondsShown(); };
    peer.Drop();
    ASSERT_TRUE(Until([&] { return secondsShown() >= 0; }));
    const int first = secondsShown();
    EXPECT_GT(first, 10);
    EXPECT_LE(first, 20);
    ASSERT_TRUE(Until([&] { return secondsShown() >= 0 && secondsShown() < first; }, 10));
    EXPECT_EQ(ShownNotices().back(), NetworkGameFlowController::OpponentAwayNotice(secondsShown()));
    SaveScreenshot("duel-opponent-away");

    ASSERT_TRUE(peer.Rejoin());
    ASSERT_TRUE(Until([&] { return secondsShown() < 0 && NoticeShown("حریف برگشت"); }));
    RunFor(3);
    EXPECT_EQ(secondsShown(), -1);
    EXPECT_FALSE(Duel()->Ended());
}

// A word in the line when the player's own stream goes down: the send key is off while the stream is
// being opened again, a send that gets through anyway keeps the word and says why, and once the duel
// resumes in the same turn the word is still there and stands.
TEST_F(OnlineDuel, AWordTypedWhileTheStreamIsDownIsKept) {
    GameSettings();
    PlayerInMenu();
    OnlinePeer peer(*server, "reza_2");
    autoPlayer->gameObject()->SetActive(false);  // the player types by hand here
    QueueBoth(peer, Classic);
    auto* network = NetworkController::Instance;
    network->resumeFirstPauseSeconds = 0.05;
    ASSERT_TRUE(Until([&] {
        peer.PlayWhenItsTurn(channel);
        return Duel()->MyTurn();
    }));
    const uint64_t turn = Duel()->TurnSerial();
    auto* keys = Brenvo::Controllers::KeyboardController::Instance;
    const std::u16string start = Duel()->_firstChar ? std::u16string(1, Duel()->_firstChar) : u"";
    const std::u16string word = Await(Duel()->findWord(start));
    ASSERT_GT(word.size(), 1u);
    keys->CurrentWord(word);
    RunFor(0.1);
    auto* send = Rt().Find("Canvas/MainPanel/EntryBar/SendBtn")->GetComponent<Engine::Button>();
    EXPECT_TRUE(send->interactable);

    const int port = network->Connection()->port;
    network->Connection()->port = UnusedPort();
    ASSERT_NO_FATAL_FAILURE(CutMyStream());
    ASSERT_TRUE(Until([&] { return Duel()->Reconnecting(); }, 10));
    RunFor(0.1);
    EXPECT_FALSE(send->interactable);
    for (auto* key : Duel()->letters) EXPECT_FALSE(key->btn->interactable);
    // The Enter key presses the send key; a press that reaches the duel anyway sends nothing.
    Await(Duel()->SendWord());
    EXPECT_EQ(keys->CurrentWord(), word);
    EXPECT_TRUE(NoticeShown(NetworkGameFlowController::WordKeptText));

    network->Connection()->port = port;
    ASSERT_TRUE(Until([&] { return !Duel()->Reconnecting() && Duel()->TurnSerial() > turn; }, 20));
    ASSERT_TRUE(Duel()->MyTurn());
    EXPECT_EQ(keys->CurrentWord(), word);
    RunFor(0.1);
    EXPECT_TRUE(send->interactable);
    Press("Canvas/MainPanel/EntryBar/SendBtn");
    ASSERT_TRUE(Until([&] { return !Duel()->usedWords.empty() && Duel()->usedWords.back() == word; }));
    EXPECT_FALSE(Duel()->MyTurn());
}

// The absent opponent's turn runs out and passes to the player: the away notice stays over the new
// turn, counts on to zero and stays at zero until the server's verdict takes it down.
TEST_F(OnlineDuel, TheAwayNoticeOutlastsAPassedTurnUntilTheWin) {
    GameSettings(600'000, 100, 6'000, 2'000);
    PlayerInMenu();
    OnlinePeer peer(*server, "reza_2", true);
    peer.playing = false;
    QueueBoth(peer, Classic);
    auto secondsShown = [&] { return AwaySecondsShown(); };
    ASSERT_TRUE(Until([&] { return Duel()->TurnSerial() > 0 && !Duel()->MyTurn(); }, 10));
    peer.Drop();
    ASSERT_TRUE(Until([&] { return secondsShown() >= 0; }, 10));
    const uint64_t turn = Duel()->TurnSerial();
    ASSERT_TRUE(Until([&] { return Duel()->MyTurn() && Duel()->TurnSerial() > turn; }, 10));
    EXPECT_GE(secondsShown(), 0) << "the away notice went with the opponent's turn";
    // To the end: the notice never goes before the win card is up, and its last count is zero.
    int last = -1;
    bool gone = false;
    const std::string winCard = "Canvas/WinLosePanel/WinBox";
    ASSERT_TRUE(Until(
        [&] {
            if (Shown(winCard)) return true;
            const int shown = secondsShown();
            gone = gone || shown < 0;
            if (shown >= 0) last = shown;
            return false;
        },
        15));
    EXPECT_FALSE(gone) << "the board showed without the away notice before the win card";
    // The countdown runs to the server's grace: the verdict comes as it reaches zero.
    EXPECT_LE(last, 1);
    EXPECT_GE(last, 0);
    EXPECT_EQ(Duel()->Won(), std::optional<bool>(true));
    EXPECT_EQ(secondsShown(), -1);
}

TEST_F(OnlineDuel, ALossByAbsenceSaysWhyAndTheStreamComesBackForARematchAndTheQueue) {
    GameSettings(600'000, 8, 1'000);
    PlayerInMenu();
    OnlinePeer peer(*server, "reza_2");
    QueueBoth(peer, Classic);
    auto* network = NetworkController::Instance;
    network->resumeFirstPauseSeconds = 0.05;
    ASSERT_NE(network->Connection(), nullptr);
    // The way to the server stays down for longer than the seat waits.
    network->Connection()->port = UnusedPort();
    ASSERT_NO_FATAL_FAILURE(CutMyStream());
    ASSERT_TRUE(Until([&] { return Duel()->Ended(); }, 20));
    EXPECT_EQ(Duel()->Won(), std::optional<bool>(false));
    ASSERT_TRUE(Until([&] { return Shown("Canvas/WinLosePanel/LoseBox"); }, 5));
    EXPECT_TRUE(Shown("Canvas/WinLosePanel/LoseBox/Card/ReasonText"));
    EXPECT_EQ(TextOf("Canvas/WinLosePanel/LoseBox/Card/ReasonText"),
              NetworkGameFlowController::LostByAbsenceText);
    EXPECT_FALSE(NoticeShown(NetworkGameFlowController::ReconnectingText));
    SaveScreenshot("duel-lost-by-absence");

    // While the server cannot be reached, a rematch press says so.
    const std::string rematch = "Canvas/WinLosePanel/LoseBox/Card/RematchBtn";
    Press(rematch);
    ASSERT_TRUE(Until([&] { return NoticeShown(NetworkController::ServerUnreachableText); }));
    EXPECT_FALSE(network->IsConnected());

    // Reachable again: the press opens the stream, links "myId" as at start-up and asks the peer.
    network->Connection()->port = server->RtcPort();
    Press(rematch);
    std::optional<json> request;
    ASSERT_TRUE(Until([&] { return (request = peer.Take(4000)).has_value(); }));
    EXPECT_EQ((*request)["Id"], MyNetId());
    // The reason and the request's status both stay readable: drawn one above the other.
    const std::string card = "Canvas/WinLosePanel/LoseBox/Card/";
    ASSERT_TRUE(Until([&] { return Shown(card + "RematchSent"); }));
    ASSERT_TRUE(Shown(card + "ReasonText"));
    {
        ScreenCapture screen;
        ASSERT_TRUE(screen.Ok());
        screen.Draw();
        const auto reason = screen.DrawnRect(Rt().Find(card + "ReasonText"));
        const auto sent = screen.DrawnRect(Rt().Find(card + "RematchSent"));
        ASSERT_TRUE(reason && sent);
        EXPECT_LE(reason->y + reason->h, sent->y) << "the reason line runs into the rematch status";
        screen.Save(
            "duel-lost-by-absence-rematch-sent", [] {}, 0);
    }
    const auto memory =
        Http("GET", server->RtcApiUrl() + "/client/readClientMemory?id=" + MyNetId() + "&dataType=0");
    EXPECT_EQ(memory.Body().value("myId", int64_t{0}), AccountId());

    // A stream lost away from a duel comes back for the queue as well.
    network->Connection()->CloseConnection();
    ASSERT_FALSE(network->IsConnected());
    Rt().LoadScene("OnlineScene");
    ASSERT_TRUE(WaitForScene("OnlineScene"));
    Press("QuickMatchBtn");
    EXPECT_TRUE(Until([&] { return Shown("SearchingPanel"); }));
    EXPECT_TRUE(network->IsConnected());
}

TEST_F(OnlineDuel, EmotesComeFromTheBoughtPacksAndReachTheOpponentOnly) {
    GameSettings();
    PlayerInMenu();
    // The store's second pack is the one the player owns.
    const auto packs = Brenvo::Models::StoreCatalogue::Stickers().allStickers;
    ASSERT_GE(packs.size(), 2u);
    const Brenvo::Models::Stickerinfo& owned = packs[1];
    SetMeta("stickers", json::array({owned.name}).dump());
    Settle();
    Brenvo::Controllers::OfflineController::Instance->CacheMetaData();
    Settle();
    OnlinePeer peer(*server, "reza_2");
    autoPlayer->gameObject()->SetActive(false);
    QueueBoth(peer, Classic);
    auto* spliter = Brenvo::Network::GameModeSpliter::instance;
    ASSERT_TRUE(Until([&] { return spliter->EmotesBuilt(); }));
    EXPECT_EQ(spliter->gameMode, "online");
    EXPECT_FALSE(spliter->gameObject()->Child(0)->activeSelf());  // the offline variant
    EXPECT_TRUE(spliter->gameObject()->Child(1)->activeSelf());
    // One button per picture of the one owned pack, in the pack's order.
    const auto* hands = &owned;
    Engine::Object* holder = spliter->emojiHolder;
    ASSERT_EQ(holder->ChildCount(), hands->items.size());
    for (size_t i = 0; i < hands->items.size(); ++i) EXPECT_EQ(holder->Child(i)->name(), hands->items[i]);

    // The panel opens from the banner; a press sends the picture's name to the opponent and closes it.
    // Its close button shuts it without sending.
    Press("Canvas/MainPanel/Banner/EmoteBtn");
    ASSERT_TRUE(Shown("EmojiPanel"));
    Press("Canvas/GameModeSpliter/OnlineVariant/EmojiPanel/Card/CloseBtn");
    EXPECT_FALSE(Shown("EmojiPanel"));
    Press("Canvas/MainPanel/Banner/EmoteBtn");
    ASSERT_TRUE(Shown("EmojiPanel"));
    SaveScreenshot("duel-emote-picker");
    Press(hands->items[2]);
    std::optional<json> emote;
    ASSERT_TRUE(Until([&] { return (emote = peer.Take(1005)).has_value(); }));
    EXPECT_EQ((*emote)["Content"], hands->items[2]);
    EXPECT_TRUE(Until([&] { return !Shown("EmojiPanel"); }));
    EXPECT_EQ(TextOf("Canvas/MainPanel/Banner/MineSide/MineName"), "sara_1");
    EXPECT_EQ(
        Rt().Find("Canvas/MainPanel/Banner/MineSide/MineProfile")->GetComponent<Engine::Image>()->sprite,
        hands->items[2]);

    // The opponent's emote shows in place of its avatar.
    ASSERT_TRUE(
        peer.Succeeded(peer.Call("game", "sendEmoji", {{"netId", peer.id}, {"emoji", owned.items[0]}})));
    auto* other = Rt().Find("Canvas/MainPanel/Banner/OtherSide/OtherProfile")->GetComponent<Engine::Image>();
    ASSERT_TRUE(Until([&] { return other->sprite == owned.items[0]; }));

    // Drawn as the window draws them, both stickers (by the screen's two edges) lie wholly on the screen.
    ScreenCapture screen;
    ASSERT_TRUE(screen.Ok());
    screen.Draw();
    for (const char* side : {"MineSide/MineProfile", "OtherSide/OtherProfile"}) {
        const auto drawn = screen.DrawnRect(Rt().Find(std::string("Canvas/MainPanel/Banner/") + side));
        ASSERT_TRUE(drawn.has_value()) << side;
        EXPECT_GE(drawn->x, 0) << side;
        EXPECT_GE(drawn->y, 0) << side;
        EXPECT_LE(drawn->x + drawn->w, screen.Width()) << side;
        EXPECT_LE(drawn->y + drawn->h, screen.Height()) << side;
        EXPECT_GT(drawn->w, screen.Width() / 20) << side << " is still drawn at a size one can see";
    }
    screen.Save(
        "duel-emotes-shown", [] {}, 0);
}

TEST_F(OnlineDuel, ARematchAskedAndAcceptedFromEitherSide) {
    GameSettings();
    PlayerInMenu();
    OnlinePeer peer(*server, "reza_2");
    QueueBoth(peer, Classic);
    ASSERT_NO_FATAL_FAILURE(PeerLeaves(peer));
    const uint64_t first = Duel()->Serial();

    // The player asks; the peer accepts; packet 4001 takes the player into the new match.
    Press("Canvas/WinLosePanel/WinBox/Card/RematchBtn");
    std::optional<json> request;
    ASSERT_TRUE(Until([&] { return (request = peer.Take(4000)).has_value(); }));
    EXPECT_EQ((*request)["Id"], MyNetId());
    EXPECT_TRUE(Until([&] { return Shown("Canvas/WinLosePanel/WinBox/Card/RematchSent"); }));
    channel = (*request)["Content"]["matchId"].get<std::string>();
    ASSERT_TRUE(peer.Succeeded(peer.Call("matchMaking", "acceptJoinMatch",
                                         {{"requesterId", MyNetId()},
                                          {"opponentId", peer.id},
                                          {"matchId", channel},
                                          {"type", (*request)["Content"]["type"]}})));
    ASSERT_NO_FATAL_FAILURE(PeerJoinsTheMatch(peer));
    const uint64_t second = Duel()->Serial();
    EXPECT_NE(second, first);

    // The peer asks this time; the player accepts on the result panel.
    ASSERT_NO_FATAL_FAILURE(PeerLeaves(peer));
    ASSERT_NO_FATAL_FAILURE(PeerAsksForARematch(peer));
    Press("Canvas/WinLosePanel/WinBox/Card/RematchRequest/AcceptRematchBtn");
    std::optional<json> accepted;
    ASSERT_TRUE(Until([&] { return (accepted = peer.Take(4001)).has_value(); }));
    EXPECT_EQ((*accepted)["Content"]["matchId"], channel);
    ASSERT_NO_FATAL_FAILURE(PeerJoinsTheMatch(peer));
    EXPECT_NE(Duel()->Serial(), second);
    // A rematch costs a heart like any duel: three duels, three hearts.
    Settle();
    EXPECT_EQ(Meta("HeartCount"), "2");
}

// Both want the rematch: the player presses its own rematch key while the peer's request is on the
// panel, and that press accepts the peer's match instead of asking for another.
TEST_F(OnlineDuel, ARematchPressWhileTheOpponentsRequestIsShownAcceptsIt) {
    GameSettings();
    PlayerInMenu();
    OnlinePeer peer(*server, "reza_2");
    QueueBoth(peer, Classic);
    ASSERT_NO_FATAL_FAILURE(PeerLeaves(peer));
    const uint64_t first = Duel()->Serial();
    ASSERT_NO_FATAL_FAILURE(PeerAsksForARematch(peer));
    Press("Canvas/WinLosePanel/WinBox/Card/RematchBtn");
    std::optional<json> accepted;
    ASSERT_TRUE(Until([&] { return (accepted = peer.Take(4001)).has_value(); }));
    EXPECT_EQ((*accepted)["Content"]["matchId"], channel);
    EXPECT_FALSE(peer.Take(4000).has_value());
    ASSERT_NO_FATAL_FAILURE(PeerJoinsTheMatch(peer));
    EXPECT_NE(Duel()->Serial(), first);
}

TEST_F(OnlineDuel, AChallengeAcceptedAndOneTurnedDown) {
    GameSettings();
    PlayerInMenu();
    OnlinePeer peer(*server, "reza_2");
    const auto challenge = [&] {
        const auto asked = peer.Call("matchMaking", "requestToJoinMatch",
                                     {{"senderId", peer.id}, {"opponentId", MyNetId()}, {"type", Classic}});
        EXPECT_TRUE(peer.Succeeded(asked));
        return asked.Body()["Result"].get<std::string>();
    };

    // Turned down from the menu's dialog: the peer hears 4002.
    challenge();
    ASSERT_TRUE(Until([&] { return BoxText() == "reza_2\n درخواست بازی به شما داده است"; }));
    Press("NoBtn");
    ASSERT_TRUE(Until([&] { return peer.Take(4002).has_value(); }));
    EXPECT_TRUE(Until([&] { return BoxText().empty(); }));
    EXPECT_EQ(Rt().ActiveSceneName(), "MainScene");

    // Accepted: the player joins the match and its duel screen opens.
    channel = challenge();
    ASSERT_TRUE(Until([&] { return BoxText() == "reza_2\n درخواست بازی به شما داده است"; }));
    Press("YesBtn");
    ASSERT_TRUE(Until([&] { return peer.Take(4001).has_value(); }));
    ASSERT_NO_FATAL_FAILURE(PeerJoinsTheMatch(peer));
    EXPECT_EQ(NetworkController::Instance->CurrentMatchType, Brenvo::Enums::MatchType::Classic);
    ASSERT_NO_FATAL_FAILURE(PeerLeaves(peer));
    GoHome("Canvas/WinLosePanel/WinBox/Card/HomeBtn");

    // The player's own challenge turned down: the notification of packet 4002.
    std::optional<std::string> match;
    Engine::Spawn([](std::optional<std::string>& out, std::string opponent) -> Engine::Task<void> {
        out = co_await NetworkController::Instance->RequestToJoinCustomMatch(
            opponent, Brenvo::Enums::MatchType::Classic);
    }(match, peer.id));
    std::optional<json> request;
    ASSERT_TRUE(Until([&] { return (request = peer.Take(4000)).has_value(); }));
    ASSERT_TRUE(Until([&] { return match.has_value(); }));
    ASSERT_TRUE(peer.Succeeded(peer.Call("matchMaking", "rejctCustomMatchRequest",
                                         {{"netId", peer.id}, {"opponentId", MyNetId()}})));
    ASSERT_TRUE(Until([&] { return Notification() == "درخواست شما رد شد"; }));
}

TEST_F(OnlineDuel, NobodyInTheQueueStartsAFreePlayDuelWithOneDrawnIndex) {
    GameSettings(1000);
    PlayerInMenu();
    const auto& pool = Brenvo::Campaign::CampaignData::Shipped();
    ASSERT_GE(pool.freePlay.size(), 2u);
    const int drawn = static_cast<int>(pool.freePlay.size()) - 1;
    int asked = 0;
    MatchMakingController::drawIndex = [&](int count) {
        asked = count;
        return drawn;
    };
    autoPlayer->gameObject()->SetActive(false);
    Rt().LoadScene("OnlineScene");
    ASSERT_TRUE(WaitForScene("OnlineScene"));
    Settle();
    Press("QuickMatchBtn");
    ASSERT_TRUE(Until([] { return Brenvo::Controllers::AIFlowController::instance != nullptr; }, 60));
    EXPECT_TRUE(Logged("play with AI"));
    EXPECT_EQ(asked, static_cast<int>(pool.freePlay.size()));
    const auto& chapter = pool.freePlay[drawn];
    const auto& level = chapter.chapterLevels.at(drawn);
    using DataHolder::SceneDataHolder;
    EXPECT_EQ(SceneDataHolder::GetAs<std::string>("mode"), "offline");
    EXPECT_EQ(SceneDataHolder::GetAs<std::string>("LevelName"), level.levelId);
    EXPECT_EQ(SceneDataHolder::GetAs<int>("maxPoint"), level.maxPoint);
    EXPECT_EQ(SceneDataHolder::GetAs<bool>("isHard"), chapter.isHard);
    EXPECT_EQ(SceneDataHolder::GetAs<bool>("canSkip"), false);
    EXPECT_EQ(SceneDataHolder::GetAs<Brenvo::Models::botInfo>("botName"), pool.bots.botNames.at(drawn));
    EXPECT_TRUE(Until([] { return Brenvo::Controllers::AIFlowController::instance->GameStarted(); }));
    EXPECT_EQ(Brenvo::Controllers::AIFlowController::instance->botName, pool.bots.botNames.at(drawn));
}

// A new player's way, through the screens: sign-up, the first four campaign levels (the third is the
// Survival level), the online menu they open, a duel won with the last word's points on the panel, and
// rematches asked from either side.
class PlayThrough : public OnlineDuel {
protected:
    using AI = Brenvo::Controllers::AIFlowController;

    // The acceptable word of the offline duel that `rank` rates highest ("" when none is acceptable).
    static std::u16string BestWord(const std::function<int(AI&, const std::u16string&)>& rank) {
        AI* duel = AI::instance;
        if (!duel) return u"";
        const std::u16string* best = nullptr;
        int bestRank = 0;
        for (size_t i = 0; i < duel->selectedWords.size(); ++i) {
            const std::u16string& w = duel->selectedWords[i];
            if (!duel->CheckWord(w, true)) continue;
            const int r = rank(*duel, w);
            if (!best || r > bestRank) best = &w, bestRank = r;
        }
        return best ? *best : u"";
    }
    // The computer answers with a word no longer than the player's: the longest words win a race.
    static std::u16string Longest() {
        return BestWord([](AI&, const std::u16string& w) { return static_cast<int>(w.size()); });
    }
    // Survival: the word that leaves the computer the fewest answers, so that it runs out of them.
    static std::u16string Starving() {
        std::map<std::pair<char16_t, size_t>, int> left;  // unused words by first letter and length
        if (AI* duel = AI::instance)
            for (size_t i = 0; i < duel->selectedWords.size(); ++i) {
                const std::u16string& w = duel->selectedWords[i];
                if (w.size() >= 2 && !duel->usedWords.Contains(w)) ++left[{w[0], w.size()}];
            }
        return BestWord([&](AI&, const std::u16string& w) {
            int answers = 0;
            for (size_t n = 2; n <= w.size(); ++n) answers += left[{w.back(), n}];
            return -answers * 100 - static_cast<int>(w.size());
        });
    }
    bool PlayLevel(const std::string& level) {
        EXPECT_TRUE(WaitForScene("GameScene"));
        EXPECT_TRUE(RunUntil([&] { return AI::instance && AI::instance->LevelName == level; }));
        EXPECT_TRUE(RunUntil([] { return AI::instance->isEnded; }, 900)) << level;
        const bool won = AI::instance->mePoint >= AI::instance->maxPoint || AI::instance->otherFault > 0;
        EXPECT_TRUE(RunUntil(
            [&] { return Shown(won ? "Canvas/WinLosePanel/WinBox" : "Canvas/WinLosePanel/LoseBox"); }, 5));
        Settle();
        return won;
    }

    // Taps the letters of `rest` on the duel keyboard.
    void Tap(const std::u16string& rest) {
        for (char16_t c : rest)
            Press("Canvas/MainPanel/Keyboard/Key_" + Engine::Utf16ToUtf8(std::u16string(1, c)));
    }
    // The player's turn in the online duel: the entry holds the pre-filled start letter, the player taps
    // the rest of `word` and sends it.
    void TypeAndSend(const std::u16string& word) {
        auto* keys = Brenvo::Controllers::KeyboardController::Instance;
        const char16_t start = Duel()->_firstChar;
        if (start != u'\0') {
            ASSERT_EQ(keys->CurrentWord(), std::u16string(1, start)) << "the start letter is pre-filled";
            EXPECT_EQ(keys->TextHolder->leadLetters, 1) << "and drawn as the word's first letter";
            ASSERT_EQ(word[0], start);
            Tap(word.substr(1));
        } else {
            Tap(word);
        }
        ASSERT_EQ(Engine::Utf16ToUtf8(keys->CurrentWord()), Engine::Utf16ToUtf8(word));
        RunFor(0.1);
        Press("Canvas/MainPanel/EntryBar/SendBtn");
    }
    // Plays the duel to its end: on each of the player's turns `choose` names the word to type; the
    // peer answers by its rank. The winner's connection id.
    std::string PlayOnline(OnlinePeer& peer, const std::function<std::u16string(char16_t start)>& choose,
                           std::vector<std::u16string>& typed) {
        uint64_t handled = 0;
        std::optional<json> ended;
        EXPECT_TRUE(Until(
            [&] {
                peer.PlayWhenItsTurn(channel);
                if (!ended) ended = peer.Take(1002);
                if (!ended && Duel()->Started() && Duel()->MyTurn() && Duel()->TurnSerial() != handled &&
                    !Duel()->isOnceSend) {
                    handled = Duel()->TurnSerial();
                    const std::u16string word = choose(Duel()->_firstChar);
                    typed.push_back(word);
                    TypeAndSend(word);
                }
                return ended && Duel()->Won().has_value();
            },
            120));
        return ended ? (*ended)["Content"].get<std::string>() : "";
    }
    // The result panel `box` and the banner show the scores the server counted, the last word's too.
    void ExpectFinalScores(OnlinePeer& peer, const std::string& box) {
        const int mine = peer.scores[MyNetId()];
        const int other = peer.scores[peer.id];
        ASSERT_TRUE(Until([&] { return Shown("Canvas/WinLosePanel/" + box); }, 5));
        EXPECT_EQ(TextOf("Canvas/WinLosePanel/" + box + "/Card/ScoreText"),
                  "امتیاز شما " + std::to_string(mine) + "   حریف " + std::to_string(other));
        EXPECT_EQ(TextOf("Canvas/MainPanel/Banner/MineSide/MinePointText"), std::to_string(mine));
        EXPECT_EQ(TextOf("Canvas/MainPanel/Banner/OtherSide/OtherPointText"), std::to_string(other));
    }
    // The peer asks for a rematch; the request shows on the player's result panel `box`.
    std::string PeerAsks(OnlinePeer& peer, const std::string& box) {
        const auto asked = peer.Call("matchMaking", "requestToJoinMatch",
                                     {{"senderId", peer.id}, {"opponentId", MyNetId()}, {"type", Classic}});
        EXPECT_TRUE(peer.Succeeded(asked));
        EXPECT_TRUE(Until([&] { return Shown("Canvas/WinLosePanel/" + box + "/Card/RematchRequest"); }));
        return asked.Body()["Result"].get<std::string>();
    }
};

TEST_F(PlayThrough, FromSignUpThroughTheCampaignToAnOnlineDuelAndRematches) {
    GameSettings();
    Device phone;
    Start(phone);
    SignUpThroughScreens("newcomer", "password-123");

    // The online menu waits for three passed levels.
    Press("Canvas/OnlineBtn");
    ASSERT_TRUE(Until([&] { return BoxText() == "شما باید سه مرحله بازی آفلاین را تمام کرده باشید"; }));
    Press("YesBtn");

    // Chapter 1, levels 1 to 4, each opened with "مرحله بعد" from the one before.
    Engine::Object* host = Rt().CreateObject("[AutoPlayer]");
    Rt().DontDestroyOnLoad(host);
    auto* player = host->AddComponent<DuelAutoPlayer>();
    player->pickWord = [] {
        return AI::instance && AI::instance->currentMode == Brenvo::Enums::offlineGameMode::Survival
                   ? Starving()
                   : Longest();
    };
    OpenFirstLevel();
    for (int level = 1; level <= 4; ++level) {
        const std::string id = "ch1-lvl" + std::to_string(level);
        SCOPED_TRACE(id);
        const int coins = ServiceCoins();
        ASSERT_TRUE(PlayLevel(id));
        if (level == 3) {
            EXPECT_EQ(AI::instance->currentMode, Brenvo::Enums::offlineGameMode::Survival);
        }
        EXPECT_NE(Meta("PassedLevels").find("\"" + id + "\""), std::string::npos);
        EXPECT_NE(Meta("incomingLevels").find("\"ch1-lvl" + std::to_string(level + 1) + "\""),
                  std::string::npos);
        EXPECT_EQ(ServiceCoins(), coins + 200) << "a first win pays";
        ASSERT_TRUE(Shown("Canvas/WinLosePanel/WinBox/Card/NextLevelBtn"));
        if (level < 4) Press("Canvas/WinLosePanel/WinBox/Card/NextLevelBtn");
    }
    EXPECT_EQ(Meta("HeartCount"), "5") << "no level was lost";
    Press("Canvas/WinLosePanel/WinBox/Card/HomeBtn");
    ASSERT_TRUE(WaitForScene("OfflineScene"));
    RunFor(1);
    Press("Canvas/TopBar/BackBtn");
    Press("Canvas/TopBar/BackBtn");
    ASSERT_TRUE(WaitForScene("MainScene"));
    host->SetActive(false);  // online the player types by hand

    // Online: open, and both queue for a classic duel.
    ASSERT_TRUE(
        RunUntil([] { return NetworkController::Instance && NetworkController::Instance->IsConnected(); }));
    Press("Canvas/OnlineBtn");
    ASSERT_TRUE(WaitForScene("OnlineScene"));
    OnlinePeer peer(*server, "rival_9");
    QueueBothFromOnlineScene(peer, Classic);

    // The first duel: the player's words begin with a doubled letter ("ببر" after a word ending in
    // "ب", "ممارست" after one ending in "م"), and win it; the peer plays short words that lead there.
    peer.rank = [&](const std::u16string& w) {
        const char16_t wanted = peer.Played(u"ببر") ? u'م' : u'ب';
        return (w.back() == wanted ? 100 : 0) - static_cast<int>(w.size());
    };
    bool refused = false;
    std::vector<std::u16string> typed;
    const auto doubled = [&](char16_t start) -> std::u16string {
        if (!refused) {
            // First a word that is not in the list: its reason shows, the entry goes back to the letter.
            refused = true;
            auto* keys = Brenvo::Controllers::KeyboardController::Instance;
            Tap(u"ققق");
            RunFor(0.1);
            Press("Canvas/MainPanel/EntryBar/SendBtn");
            EXPECT_TRUE(Until([&] { return Shown("Canvas/MainPanel/RefusalText"); }));
            EXPECT_EQ(TextOf("Canvas/MainPanel/RefusalText"), "این کلمه در فهرست بازی نیست");
            RunFor(0.6);
            EXPECT_EQ(keys->CurrentWord(), start ? std::u16string(1, start) : u"");
            EXPECT_TRUE(Duel()->MyTurn());
        }
        if (start == u'\0' || start == u'ب') return u"ببر";
        if (start == u'م') return u"ممارست";
        return Await(Duel()->findWord(std::u16string(1, start)));
    };
    ASSERT_EQ(PlayOnline(peer, doubled, typed), MyNetId());
    EXPECT_TRUE(refused);
    EXPECT_NE(std::find(typed.begin(), typed.end(), u"ممارست"), typed.end());
    ExpectFinalScores(peer, "WinBox");
    EXPECT_GE(peer.scores[MyNetId()], 8);

    // The loser asks for a rematch, the winner accepts.
    channel = PeerAsks(peer, "WinBox");
    Press("Canvas/WinLosePanel/WinBox/Card/RematchRequest/AcceptRematchBtn");
    std::optional<json> accepted;
    ASSERT_TRUE(Until([&] { return (accepted = peer.Take(4001)).has_value(); }));
    ASSERT_NO_FATAL_FAILURE(PeerJoinsTheMatch(peer));

    // The second duel: the peer's one long word wins it, and counts on the loser's panel.
    peer.rank = [](const std::u16string& w) { return static_cast<int>(w.size()); };
    typed.clear();
    const auto shortest = [&](char16_t start) -> std::u16string {
        std::u16string best;
        for (const auto& w : Duel()->selectedWord)
            if (w.size() >= 2 && (start == u'\0' || w[0] == start) &&
                (best.empty() || w.size() < best.size()) && !peer.Played(w))
                best = w;
        return best;
    };
    ASSERT_EQ(PlayOnline(peer, shortest, typed), peer.id);
    ExpectFinalScores(peer, "LoseBox");
    EXPECT_GE(peer.scores[peer.id], 8);

    // The winner asks, the loser turns it down on its own panel.
    PeerAsks(peer, "LoseBox");
    Press("Canvas/WinLosePanel/LoseBox/Card/RematchRequest/RejectRematchBtn");
    ASSERT_TRUE(Until([&] { return peer.Take(4002).has_value(); }));
    EXPECT_TRUE(Until([&] { return !Shown("Canvas/WinLosePanel/LoseBox/Card/RematchRequest"); }));

    // The loser may ask too.
    Press("Canvas/WinLosePanel/LoseBox/Card/RematchBtn");
    ASSERT_TRUE(Until([&] { return peer.Take(4000).has_value(); }));

    // A request nobody answers leaves the panel when the server forgets it.
    PeerAsks(peer, "LoseBox");
    RunFor(NetworkGameFlowController::RematchRequestSeconds - 1);
    EXPECT_TRUE(Shown("Canvas/WinLosePanel/LoseBox/Card/RematchRequest"));
    RunFor(2);
    EXPECT_FALSE(Shown("Canvas/WinLosePanel/LoseBox/Card/RematchRequest"));
}
}  // namespace
}  // namespace AppTest
