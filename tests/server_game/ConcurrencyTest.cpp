// Many matches at once: pairs of players challenge each other, play to the end, ask for rematches, leave
// and drop, while others join and leave the queues, each from a thread of its own. Every word is answered
// once, every match ends once with its result recorded, and nobody is ever in two matches.

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "GameFixture.h"
#include "server/game/GameHall.h"

namespace BrenvoServer::Testing {
namespace {

using nlohmann::json;

// Liveness only: a packet that is due comes long before this on any machine.
constexpr auto Due = 30000ms;

// The next game packet (issue 1000 and up); anything else on the stream is skipped.
json NextGame(Player& p) {
    for (;;) {
        auto packet = p.stream->ReadPacket(Due);
        if (!packet) return json{{"Issue", -1}, {"Missing", p.userName}};
        if ((*packet)["Issue"].get<int>() >= 1000) return *packet;
    }
}

// Expects the next game packet of `p` to be `issue` of match `channel` (any channel when empty).
json Expect(Player& p, int issue, const std::string& channel = {}) {
    json packet = NextGame(p);
    EXPECT_EQ(packet["Issue"], issue) << p.userName << " got " << packet.dump();
    if (!channel.empty()) {
        EXPECT_EQ(packet.value("Channel", ""), channel) << p.userName;
    }
    return packet;
}

struct Tally {
    int64_t wins = 0, losses = 0;
};

enum class Ending { Target, Leave, Drop };

// Two players who only ever play each other: a challenge (a rematch from the second round on), accepted and
// joined, played to its end, which rotates between the target, a leave and a dropped stream.
void PlayPairRounds(Player& a, Player& b, int rounds, Tally& tallyA, Tally& tallyB) {
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round) + " of " + a.userName + " and " + b.userName);
        Player& requester = round % 2 ? b : a;
        Player& opponent = round % 2 ? a : b;
        const auto asked =
            requester.Call("matchMaking", "requestToJoinMatch",
                           {{"senderId", requester.id}, {"opponentId", opponent.id}, {"type", Classic}});
        ASSERT_TRUE(asked.success) << asked.text;
        const std::string matchId = asked.result.get<std::string>();
        EXPECT_EQ(Expect(opponent, 4000)["Content"]["matchId"], matchId);
        ASSERT_TRUE(opponent
                        .Call("matchMaking", "acceptJoinMatch",
                              {{"requesterId", requester.id},
                               {"opponentId", opponent.id},
                               {"matchId", matchId},
                               {"type", Classic}})
                        .success);
        Expect(requester, 4001);
        for (Player* p : {&opponent, &requester})
            ASSERT_TRUE(p->Call("matchMaking", "createOrJoinCustomMatch",
                                {{"netId", p->id}, {"matchId", matchId}, {"type", Classic}})
                            .success);
        ASSERT_TRUE(a.Ready(matchId).success);
        ASSERT_TRUE(b.Ready(matchId).success);
        std::string current;
        for (Player* p : {&a, &b}) {
            Expect(*p, 1001, matchId);
            current = Expect(*p, 1004, matchId)["Content"].value("CurrentTurn", "");
        }
        // A player in a match can neither queue nor be asked for another one.
        EXPECT_EQ(a.Queue(DeathMatch).result, "InMatch");
        EXPECT_EQ(requester
                      .Call("matchMaking", "requestToJoinMatch",
                            {{"senderId", requester.id}, {"opponentId", opponent.id}, {"type", Classic}})
                      .result,
                  "InMatch");

        const auto ending = static_cast<Ending>(round % 3);
        const size_t words = ending == Ending::Target ? 5 : ending == Ending::Leave ? 2 : 1;
        Player* mover = current == a.id ? &a : &b;
        Player* other = mover == &a ? &b : &a;
        Player* const first = mover;
        for (size_t i = 0; i < words; ++i) {
            const std::string& word = TestWords[i];
            // The same word sent twice at once: it is taken once, and played once.
            auto twice = std::async(std::launch::async, [&] { return mover->Word(matchId, word).success; });
            const bool once = mover->Word(matchId, word).success;
            EXPECT_NE(once, twice.get()) << word << " taken twice or never";
            const bool last = ending == Ending::Target && i + 1 == words;
            for (Player* p : {mover, other}) {
                const json played = Expect(*p, 1003, matchId);
                EXPECT_EQ(played["Content"]["word"], word);
                EXPECT_EQ(played["Content"]["senderId"], mover->id);
                if (!last) {
                    EXPECT_EQ(Expect(*p, 1004, matchId)["Content"]["CurrentTurn"], other->id);
                }
            }
            if (!last) std::swap(mover, other);
        }
        // The side to move now is `mover`; it leaves or drops, or `first` reached the target.
        Player* winner = ending == Ending::Target ? first : other;
        Player* loser = winner == &a ? &b : &a;
        const std::string winnerId = winner->id;
        if (ending == Ending::Leave) {
            ASSERT_TRUE(mover->Call("game", "leaveGame", {{"netId", mover->id}}).success);
        }
        if (ending == Ending::Drop) mover->stream->Close();
        for (Player* p : {&a, &b}) {
            if (ending == Ending::Drop && p == mover) continue;
            EXPECT_EQ(Expect(*p, 1002, matchId)["Content"], winnerId);
        }
        ++(winner == &a ? tallyA : tallyB).wins;
        ++(loser == &a ? tallyA : tallyB).losses;
        if (ending == Ending::Drop) NewStream(*mover, mover->address);
    }
}

// A player that joins a queue and leaves it at once; when someone took it meanwhile, it leaves the match it
// was paired into (or finds its partner left first) and hears the end once.
void ChurnTheQueue(Player& p, int rounds, Tally& tally) {
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(p.userName + " round " + std::to_string(round));
        const auto queued = p.Queue(round % 2 ? Classic : DeathMatch);
        ASSERT_TRUE(queued.success) << queued.text;
        if (p.Call("matchMaking", "removeFromQueue", {{"netId", p.id}}).success) continue;
        const std::string matchId = Expect(p, 1000)["Content"].get<std::string>();
        const auto left = p.Call("game", "leaveGame", {{"netId", p.id}});
        if (!left.success) {
            EXPECT_EQ(left.result, "NotInMatch");
        }
        const json end = Expect(p, 1002, matchId);
        ++(end["Content"] == p.id ? tally.wins : tally.losses);
    }
}

TEST(Concurrency, ManyMatchesAtOnceEachEndOnceAndNobodyPlaysTwo) {
    GameServer server([](GameSettings& s) {
        s.seatGraceMs = 0;  // a dropped stream loses at once
        s.challengesPerMinute = 1000;
        s.ratingWindowPoints = 0;  // anyone in a queue meets anyone
    });
    constexpr int Pairs = 4, PairRounds = 9, Churners = 6, ChurnRounds = 30;
    std::vector<std::unique_ptr<Player>> players;
    for (int i = 0; i < 2 * Pairs + Churners; ++i) players.push_back(server.NewPlayer());
    std::vector<Tally> tallies(players.size());

    std::vector<std::thread> threads;
    for (int i = 0; i < Pairs; ++i)
        threads.emplace_back([&, i] {
            PlayPairRounds(*players[2 * i], *players[2 * i + 1], PairRounds, tallies[2 * i],
                           tallies[2 * i + 1]);
        });
    for (int i = 2 * Pairs; i < 2 * Pairs + Churners; ++i)
        threads.emplace_back([&, i] { ChurnTheQueue(*players[i], ChurnRounds, tallies[i]); });
    for (auto& thread : threads) thread.join();

    // Each end packet came after its result was recorded: the counts are final.
    for (size_t i = 0; i < players.size(); ++i) {
        SCOPED_TRACE(players[i]->userName);
        EXPECT_EQ(players[i]->WinsAndLosses(), (std::pair{tallies[i].wins, tallies[i].losses}));
    }
    Game::GameHall* hall = server.hosted.host->Hall();
    ASSERT_TRUE(hall);
    const auto census = hall->Count();
    EXPECT_EQ(census.matches, 0u);
    EXPECT_EQ(census.queued[0] + census.queued[1], 0u);
}

}  // namespace
}  // namespace BrenvoServer::Testing
