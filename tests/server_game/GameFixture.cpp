/*
 * Hosts the realtime and web servers in-process with a small word list and long timeouts, and
 * drives players against them. Constructing a player signs up, logs in, opens a packet stream and
 * links that stream to the account. After that, requests go out over HTTP and their effects are
 * read back as packets from the stream. The match helpers take those packets in a fixed order,
 * 1000, then 1001, then 1004, so a test continues from the first turn. Players hold a reference to
 * their server, which must outlive them.
 */
#include "GameFixture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace BrenvoServer::Testing {

const std::vector<std::string> TestWords = {"سلام", "مرد", "دست", "تخت",  "تاب", "باران", "نان",
                                            "نور",  "رود", "ب",   "ژاله", "مار", "مژه"};

namespace {

constexpr const char* Password = "5f933566e6a228758725650790720349";

std::string WriteWordFile() {
    // mkstemp overwrites the X's in place, so after the call this string holds the real path.
    std::string pattern = (std::filesystem::temp_directory_path() / "brenvo-game-words-XXXXXX").string();
    const int fd = mkstemp(pattern.data());
    if (fd < 0) throw std::runtime_error("mkstemp failed");
    ::close(fd);
    nlohmann::json words = TestWords;
    // The temporary stream flushes and closes at the end of the statement, so the file is complete
    // before its path is returned.
    std::ofstream(pattern) << words.dump();
    return pattern;
}

}  // namespace

GameServer::GameServer(const std::function<void(GameSettings&)>& tune)
    : hosted([&](ServerOptions& options) {
          options.runWeb = true;
          std::ofstream(options.dataDir + "/server.json") << R"({"passwordHashIterations": 1000})";
          options.game.wordsFile = WriteWordFile();
          // These waits are well above the 5000 ms default of Player::Next, so a game timer does
          // not fire while a test waits for a packet.
          options.game.queueWaitMs = 30000;
          options.game.readyWaitMs = 30000;
          options.game.classicTurnMs = 30000;
          options.game.deathMatchTurnMs = 30000;
          options.game.classicTargetScore = 10;
          // Two entries of TestWords contain this letter, ژاله and مژه, which gives tests listed
          // words that are still excluded.
          options.game.excludedLetters = "ژ";
          // Runs last, so a test can override any of the values above.
          if (tune) tune(options.game);
      }) {
    std::error_code ec;
    std::filesystem::remove(hosted.host->Options().game.wordsFile, ec);  // read at start
}

HttpResult GameServer::Web(const std::string& method, const std::string& path, const std::string& token,
                           const nlohmann::json& body, const std::string& from) {
    std::vector<std::string> headers{"deviceId: device-" + from};
    if (!token.empty()) headers.push_back("Authorization: Bearer " + token);
    // A null body is sent as empty text, because dump() would turn it into the word "null".
    return Http(method, hosted.host->WebUrl() + path, body.is_null() ? std::string() : body.dump(), from,
                headers);
}

std::unique_ptr<Player> GameServer::NewPlayer() {
    ++players;
    return std::make_unique<Player>(*this, "127.0.0." + std::to_string(players + 1),
                                    "player" + std::to_string(players));
}

Player::Player(GameServer& server_, std::string address_, const std::string& userName_)
    : server(server_), address(std::move(address_)), userName(userName_) {
    // The steps depend on each other: login needs the account, and the claim needs both the
    // account number and the id read from the stream.
    const auto signUp = server.Web("POST", "/api/Users/SignUp", {},
                                   {{"UserName", userName}, {"Password", Password}}, address);
    account = signUp.json.value("id", int64_t{0});
    const auto login = server.Web(
        "POST", "/api/Users/Login", {},
        {{"UserName", userName}, {"Password", Password}, {"DeviceName", "pc"}, {"DeviceType", 0}}, address);
    token = login.json.value("token", "");
    stream = std::make_unique<StreamProbe>(server.hosted.host->RtcPort(), address);
    id = stream->ReadId();
    // This claim carries no token, unlike the one in NewStream, and sendsToken stays false, so
    // later calls go without one too.
    const auto claim = Http("POST", server.hosted.Url("/client/addDataOnMemory"),
                            nlohmann::json{{"Id", id}, {"Key", "myId"}, {"Value", account}}.dump(), address);
    EXPECT_EQ(claim.Code(), 1) << claim.text;
    EXPECT_EQ(server.hosted.Realtime().NetId(account), id) << "the account is linked";
}

CallAnswer Player::Call(const std::string& module, const std::string& function, const Params& params,
                        const std::string& from) {
    return CallMain(server.hosted.Url(""), module, function, params, from.empty() ? address : from,
                    sendsToken ? token : std::string());
}

std::optional<nlohmann::json> Player::Next(int issue, std::chrono::milliseconds limit) {
    return stream->NextOfIssue(issue, limit);
}

bool Player::Silent(std::chrono::milliseconds quiet) {
    // The deadline is fixed once, so skipped packets do not prolong the wait: one arriving after
    // 200 of 300 ms leaves 100 ms. Packets read here are gone for a later Next.
    const auto deadline = std::chrono::steady_clock::now() + quiet;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return true;
        auto packet = stream->ReadPacket(left);
        if (!packet) return true;
        if ((*packet)["Issue"].get<int>() >= 1000) {
            // Records a failure itself, so the test fails even if the caller ignores the result.
            ADD_FAILURE() << userName << " got " << packet->dump();
            return false;
        }
    }
}

std::pair<int64_t, int64_t> Player::WinsAndLosses() {
    const auto answer = server.Web("GET", "/api/Users/winAndLoseCount", token, nullptr, address);
    // The default of -1 keeps a missing count distinct from a real zero.
    return {answer.json.value("win", int64_t{-1}), answer.json.value("lose", int64_t{-1})};
}

void NewStream(Player& p, const std::string& address) {
    p.address = address;
    // The new stream is opened before the assignment destroys the old one. The account and token
    // stay, but the id changes, so ids saved earlier no longer name this player.
    p.stream = std::make_unique<StreamProbe>(p.server.hosted.host->RtcPort(), address);
    p.id = p.stream->ReadId();
    const auto claim = Http("POST", p.server.hosted.Url("/client/addDataOnMemory"),
                            nlohmann::json{{"Id", p.id}, {"Key", "myId"}, {"Value", p.account}}.dump(),
                            address, {"Authorization: Bearer " + p.token});
    // A failed assertion returns from here, leaving sendsToken unchanged.
    ASSERT_EQ(claim.Code(), 1) << claim.text;
    p.sendsToken = true;
}

StartedMatch StartReady(Player& a, Player& b, const std::string& gameId) {
    StartedMatch started;
    started.gameId = gameId;
    EXPECT_TRUE(a.Ready(gameId).success);
    EXPECT_TRUE(b.Ready(gameId).success);
    for (Player* p : {&a, &b}) {
        const auto start = p->Next(1001);
        EXPECT_TRUE(start) << p->userName << " got no start";
        if (start) {
            // The order matters: both streams must list a before b, so callers pass the players in
            // the order they were queued.
            EXPECT_EQ((*start)["Content"]["players"], (nlohmann::json{a.id, b.id}));
        }
        const auto turn = p->Next(1004);
        EXPECT_TRUE(turn);
        // Returning early leaves mover and other null.
        if (!turn) return started;
        started.turn = (*turn)["Content"];
    }
    const std::string current = started.turn.value("CurrentTurn", "");
    started.mover = current == a.id ? &a : &b;
    started.other = current == a.id ? &b : &a;
    EXPECT_TRUE(current == a.id || current == b.id) << started.turn.dump();
    return started;
}

// Queues a before b, which gives the player order StartReady expects. If either player gets no
// 1000 packet, the result has an empty gameId and null players.
StartedMatch QueueAndStart(Player& a, Player& b, int type) {
    EXPECT_TRUE(a.Queue(type).success);
    EXPECT_TRUE(b.Queue(type).success);
    const auto toA = a.Next(1000);
    const auto toB = b.Next(1000);
    EXPECT_TRUE(toA && toB);
    if (!toA || !toB) return {};
    EXPECT_EQ((*toA)["Content"], (*toB)["Content"]);
    return StartReady(a, b, (*toA)["Content"].get<std::string>());
}

}  // namespace BrenvoServer::Testing
