// Glicko-2 against Glickman's worked example, the Tehran week, results applied once, the boards' ranks
// against a plain sort, and the leaderboard and record routes.

#include <algorithm>
#include <random>

#include "TestServer.h"
#include "WebServerFixture.h"
#include "server/storage/Storage.h"
#include "server/web/LeaderboardClock.h"

namespace BrenvoTest {
namespace {

using nlohmann::json;
namespace Storage = BrenvoServer::Storage;
using Storage::Glicko2Game;
using Storage::Glicko2Rating;

// Checks the rating system from the bare formula up to the web routes. The first tests call
// Glicko2Update and TehranWeekStart directly with fixed numbers. The RatingTest fixture then
// records matches through its own database connection, as the referee does, and reads them back
// through that connection or over HTTP. Results are stamped with the leaderboard clock, which the
// server shares with the test, so moving its offset turns the week for both. Every test therefore
// has to leave that offset at zero.
TEST(Glicko2, GlickmansWorkedExample) {
    const Glicko2Game games[] = {{{1400, 30, 0.06}, 1}, {{1550, 100, 0.06}, 0}, {{1700, 300, 0.06}, 0}};
    const Glicko2Rating after = Storage::Glicko2Update({1500, 200, 0.06}, games);
    EXPECT_NEAR(after.rating, 1464.06, 0.01);
    EXPECT_NEAR(after.deviation, 151.52, 0.01);
    EXPECT_NEAR(after.volatility, 0.05999, 0.00001);
}

TEST(Glicko2, OneGameMovesTheRightWayAndBySensibleAmounts) {
    struct Case {
        const char* what;
        Glicko2Rating player, opponent;
        double score;
        double minChange, maxChange;  // of the rating
    };
    // Empty braces stand for a new player. Two of them meeting move by about 162 points, inside
    // the 150 to 175 allowed; for losses both bounds are negative, with the larger loss as the
    // minimum.
    const Case cases[] = {
        {"two new players, a win", {}, {}, 1, 150, 175},
        {"two new players, a loss", {}, {}, 0, -175, -150},
        {"a draw between equals changes nothing", {1500, 100, 0.06}, {1500, 100, 0.06}, 0.5, -0.01, 0.01},
        {"a sure player moves little", {1500, 50, 0.06}, {1500, 50, 0.06}, 1, 5, 15},
        {"beating a much stronger player gains much", {1500, 100, 0.06}, {1900, 100, 0.06}, 1, 40, 60},
        {"beating a much weaker player gains little", {1900, 100, 0.06}, {1500, 100, 0.06}, 1, 0, 6},
        {"losing to a much weaker player costs much", {1900, 100, 0.06}, {1500, 100, 0.06}, 0, -60, -40},
        {"a win against an unknown player counts less", {1500, 100, 0.06}, {1500, 350, 0.06}, 1, 15, 25},
    };
    for (const Case& c : cases) {
        // One game makes up a whole rating period here.
        const Glicko2Game game[] = {{c.opponent, c.score}};
        const Glicko2Rating after = Storage::Glicko2Update(c.player, game);
        const double change = after.rating - c.player.rating;
        EXPECT_GE(change, c.minChange) << c.what;
        EXPECT_LE(change, c.maxChange) << c.what;
        // A game tells more than the doubt a period adds, except of a player known well already.
        if (c.player.deviation > 60) {
            // The case with deviation 50 is left out because it grows: the period lifts it to
            // about 51.1 and the game brings it back only to about 50.5.
            EXPECT_LT(after.deviation, c.player.deviation) << c.what;
        }
        // Every player here starts at 0.06, and a single result may barely move it.
        EXPECT_GT(after.volatility, 0.05) << c.what;
        EXPECT_LT(after.volatility, 0.07) << c.what;
    }
    // With no game only the doubt grows, up to a new player's.
    EXPECT_GT(Storage::Glicko2Update({1500, 100, 0.06}, {}).deviation, 100);
    // The volatility 0.06 is about 10.42 on the rating scale, and the square root of 349² + 10.42²
    // is 349.156.
    EXPECT_NEAR(Storage::Glicko2Update({1500, 349, 0.06}, {}).deviation, 349.156, 0.001);
    // The same sum would give about 350.16, so this shows the cap.
    EXPECT_EQ(Storage::Glicko2Update({1500, 350, 0.06}, {}).deviation, 350);
}

TEST(TehranWeek, StartsOnSaturdayAtMidnightTehranTime) {
    const int64_t saturday = 1704486600000;  // 2024-01-05 20:30 UTC, Saturday 2024-01-06 00:00 in Tehran
    const int64_t weekMs = 7 * 86'400'000LL;
    const struct {
        int64_t at, weekStart;
    } cases[] = {
        {saturday, saturday},
        {saturday - 1, saturday - weekMs},
        {saturday + weekMs - 1, saturday},
        {saturday + weekMs, saturday + weekMs},
        {saturday + 3 * 86'400'000LL + 5, saturday},
        {0, 1703881800000 - 2818 * weekMs},  // 1970-01-01: the week of Saturday 1969-12-27
    };
    // A week owns its first millisecond and not the next week's. For time 0 the start is negative,
    // -444600000, so the division into weeks has to round down rather than towards zero.
    for (const auto& c : cases) EXPECT_EQ(Storage::TehranWeekStart(c.at), c.weekStart) << c.at;
}

class RatingTest : public WebServerTest {
protected:
    void TearDown() override {
        // The offset outlives the fixture; left in place, it would put later tests in the wrong
        // week.
        BrenvoServer::SetLeaderboardClockOffset(0);
        WebServerTest::TearDown();
    }
    // The referee's own connection to the same database.
    Storage::Storage& Db() {
        // Opened on first use and kept for the whole test. It closes with the fixture object,
        // after TearDown.
        if (!storage_) storage_ = std::make_unique<Storage::Storage>(dataDir_, TestDatabaseSetting(dataDir_));
        return *storage_;
    }
    // The key identifies the match and decides whether a result counts as new. Type 1 is the
    // Classic board and 0 the other one.
    Storage::MatchResult Result(const std::string& key, int64_t winner, int64_t loser, int type = 1) {
        Storage::MatchResult r;
        r.key = key;
        r.matchType = type;
        r.winner = winner;
        r.loser = loser;
        // Uses the movable clock, so the result falls in the week the server regards as current.
        r.at = BrenvoServer::LeaderboardNow();
        return r;
    }
    std::unique_ptr<Storage::Storage> storage_;
};

TEST_F(RatingTest, AResultIsAppliedOnceToBothPlayersAndTheRecord) {
    const std::string a = NewPlayer("alef"), b = NewPlayer("beh");
    const int64_t idA = MyId(a), idB = MyId(b);
    auto first = Result("m1", idA, idB);
    first.winnerWords = {"کتابخانه", "کتابخانه", 8};
    first.loserWords = {"سیب", "سیب", 3};
    const auto outcome = Db().ratings.Record(first);
    ASSERT_TRUE(outcome.applied);
    // One change for each player.
    ASSERT_EQ(outcome.changes.size(), 2u);
    // The node that recorded it died before it could answer; another records it again.
    EXPECT_FALSE(Db().ratings.Record(first).applied);

    const json mine = Call("GET", "/api/Users/Record", a).Json();
    EXPECT_EQ(mine["Win"], 1);
    EXPECT_EQ(mine["Lose"], 0);
    EXPECT_EQ(mine["CurrentStreak"], 1);
    EXPECT_EQ(mine["LongestWord"], "کتابخانه");
    EXPECT_EQ(mine["BestWordPoints"], 8);
    EXPECT_GT(mine["Ratings"]["Classic"]["Rating"].get<int>(), 1500);
    EXPECT_EQ(mine["Ratings"]["Classic"]["Games"], 1);
    EXPECT_EQ(mine["Ratings"]["BattleRoyal"]["Rating"], 1500);  // untouched by a Classic match
    ASSERT_EQ(mine["History"].size(), 1u);
    EXPECT_GT(mine["History"][0]["Change"].get<int>(), 0);
    EXPECT_EQ(Call("GET", "/api/Users/winAndLoseCount", b).Json(), (json{{"win", 0}, {"lose", 1}}));

    // Another player sees the public part; a word of one match never lowers a best word.
    const json theirs = Call("GET", "/api/Users/Record?userId=" + std::to_string(idA), b).Json();
    EXPECT_EQ(theirs["Win"], 1);
    EXPECT_FALSE(theirs.contains("History"));
    // Adding 1 turns "less than" into "not above", as ratings are whole numbers here.
    EXPECT_LT(theirs["Ratings"]["Classic"]["Rating"].get<int>(),
              mine["Ratings"]["Classic"]["Rating"].get<int>() + 1);
    // The roles are swapped, so the first player now loses, and with a shorter word worth fewer
    // points.
    auto second = Result("m2", idB, idA);
    second.loserWords = {"در", "در", 2};
    ASSERT_TRUE(Db().ratings.Record(second).applied);
    const json after = Call("GET", "/api/Users/Record", a).Json();
    // The loss ends the current streak but leaves the best one at 1.
    EXPECT_EQ(after["CurrentStreak"], 0);
    EXPECT_EQ(after["BestStreak"], 1);
    EXPECT_EQ(after["LongestWord"], "کتابخانه");
    EXPECT_EQ(after["History"].size(), 2u);
    EXPECT_LT(after["History"][0]["Change"].get<int>(), 0);  // newest first

    // An unknown account, a malformed id and a missing token each have their own status.
    EXPECT_EQ(Call("GET", "/api/Users/Record?userId=99999", a).status, 404);
    EXPECT_EQ(Call("GET", "/api/Users/Record?userId=x", a).status, 400);
    EXPECT_EQ(Call("GET", "/api/Users/Record", "").status, 401);
}

TEST_F(RatingTest, APlayerWithoutAnAccountOrAgainstHimselfIsNotRated) {
    const std::string a = NewPlayer("solo");
    const int64_t id = MyId(a);
    // Account 0 stands for a player without an account.
    EXPECT_TRUE(Db().ratings.Record(Result("guest", id, 0)).changes.empty());
    EXPECT_TRUE(Db().ratings.Record(Result("self", id, id)).changes.empty());
    const json record = Call("GET", "/api/Users/Record", a).Json();
    // The guest match gives one win, and the match against himself gives one win and one loss.
    // They count in the record but not as rated games.
    EXPECT_EQ(record["Win"], 2);
    EXPECT_EQ(record["Lose"], 1);
    EXPECT_EQ(record["Ratings"]["Classic"]["Games"], 0);
    EXPECT_EQ(Call("GET", "/api/Leaderboard/me?type=Classic", a).Json()["Rank"], nullptr);
}

// Many players with random results: every rank the boards answer is the place in a plain sort of the
// ratings (ties by account), banned players left out.
TEST_F(RatingTest, RanksAgreeWithAPlainSortAndLeaveOutBannedPlayers) {
    std::vector<int64_t> ids;
    for (int i = 0; i < 40; ++i) {
        int64_t id = 0;
        Storage::NewUser user;
        user.userName = "p" + std::to_string(i);
        user.displayName = user.userName;
        user.passwordHash = "x";
        // Accounts are made directly in storage, without the sign-up route.
        ASSERT_EQ(Db().users.Create(user, 1, id), Storage::CreateUserOutcome::Created);
        ids.push_back(id);
    }
    // A fixed seed, so each run plays the same matches.
    std::mt19937 random(7);
    for (int i = 0; i < 300; ++i) {
        // Both draws can pick the same account; such a match changes no rating.
        const int64_t w = ids[random() % ids.size()], l = ids[random() % ids.size()];
        Db().ratings.Record(Result("r" + std::to_string(i), w, l, static_cast<int>(random() % 2)));
    }
    // Bans accounts 0, 7, 14, 21 and 28 after the matches, so ratings they already hold have to be
    // hidden.
    for (int i = 0; i < 5; ++i) Db().users.SetBanned(ids[i * 7], true, 2);
    const int64_t week = Storage::TehranWeekStart(BrenvoServer::LeaderboardNow());
    for (const int type : {0, 1}) {
        // Board 0 is the all-time one; a weekly board is named by the start of its week.
        for (const int64_t board : {int64_t{0}, week}) {
            // 100 is more than the 40 players, so this holds the complete board to compare
            // against.
            const auto top = Db().ratings.Top(type, board, 100);
            ASSERT_TRUE(std::is_sorted(top.begin(), top.end(), [](const auto& x, const auto& y) {
                return x.rating > y.rating || (x.rating == y.rating && x.userId < y.userId);
            }));
            for (const auto& row : top) {
                EXPECT_EQ(Db().ratings.RankOf(row.userId, type, board), row.rank) << row.userName;
                const auto around = Db().ratings.Around(row.userId, type, board, 2);
                ASSERT_FALSE(around.empty());
                // Ranks start at 1 and the vector at 0, so rank 3 is found at index 2. A rank past
                // the end makes at() throw and fails the test.
                for (const auto& near : around) EXPECT_EQ(top.at(near.rank - 1).userId, near.userId);
            }
            for (int i = 0; i < 5; ++i) EXPECT_EQ(Db().ratings.RankOf(ids[i * 7], type, board), std::nullopt);
        }
    }
}

TEST_F(RatingTest, TheBoardsShowRanksNamesAndTheWeeklyOneEmptiesAtTheWeeksTurn) {
    const std::string a = NewPlayer("winner"), b = NewPlayer("loser"), c = NewPlayer("idle");
    Db().users.SetAvatar(MyId(a), "7", 1);
    ASSERT_TRUE(Db().ratings.Record(Result("w1", MyId(a), MyId(b))).applied);

    for (const char* period : {"all", "week"}) {
        const json board =
            Call("GET", std::string("/api/Leaderboard?type=Classic&period=") + period, c).Json();
        // The third player has no match and is not listed. The one match is from this week, so
        // both boards look the same.
        ASSERT_EQ(board["Entries"].size(), 2u) << period;
        EXPECT_EQ(board["Entries"][0]["Rank"], 1);
        EXPECT_EQ(board["Entries"][0]["Username"], "winner");
        EXPECT_EQ(board["Entries"][0]["Avatar"], "7");
        EXPECT_EQ(board["Entries"][1]["Username"], "loser");
        EXPECT_GT(board["Entries"][0]["Rating"].get<int>(), board["Entries"][1]["Rating"].get<int>());
    }
    EXPECT_TRUE(Call("GET", "/api/Leaderboard?type=BattleRoyal", c).Json()["Entries"].empty());
    const json me = Call("GET", "/api/Leaderboard/me?type=Classic&period=week", b).Json();
    EXPECT_EQ(me["Rank"], 2);
    EXPECT_EQ(me["Entries"].size(), 2u);
    EXPECT_EQ(Call("GET", "/api/Leaderboard/me?type=Classic", c).Json()["Rank"], nullptr);

    // Next Saturday in Tehran: the weekly board starts empty, the all-time one keeps everybody.
    const int64_t now = BrenvoServer::LeaderboardNow();
    const int64_t nextWeek = Storage::TehranWeekStart(now) + 7 * 86'400'000LL;
    // Puts the clock one second past the coming Saturday midnight. The recorded match keeps its
    // old time and so belongs to the week before.
    BrenvoServer::SetLeaderboardClockOffset(nextWeek - now + 1000);
    EXPECT_TRUE(Call("GET", "/api/Leaderboard?type=Classic&period=week", c).Json()["Entries"].empty());
    EXPECT_EQ(Call("GET", "/api/Leaderboard/me?type=Classic&period=week", a).Json()["Rank"], nullptr);
    EXPECT_EQ(Call("GET", "/api/Leaderboard?type=Classic&period=all", c).Json()["Entries"].size(), 2u);

    // A banned player leaves both boards.
    Db().users.SetBanned(MyId(a), true, 2);
    // Without a period the all-time board is answered, since the weekly one is empty by now.
    const json all = Call("GET", "/api/Leaderboard?type=Classic", c).Json();
    ASSERT_EQ(all["Entries"].size(), 1u);
    EXPECT_EQ(all["Entries"][0]["Username"], "loser");
    // The remaining player moves up from rank 2, leaving no gap where the banned one stood.
    EXPECT_EQ(all["Entries"][0]["Rank"], 1);

    // An unknown type or period is refused, and so is a count of 0, 101 or letters, rather than
    // replaced by a default.
    for (const char* bad : {"?type=Chess", "?period=month", "?top=0", "?top=101", "?top=abc"})
        EXPECT_EQ(Call("GET", std::string("/api/Leaderboard") + bad, c).status, 400) << bad;
    EXPECT_EQ(Call("GET", "/api/Leaderboard", "").status, 401);
}

}  // namespace
}  // namespace BrenvoTest
