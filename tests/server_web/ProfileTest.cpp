// Coins through the ledger, the paid user-name change, avatars, win and lose counts, search, opponent
// summaries, reports, and that all of it survives a restart.

#include <atomic>
#include <thread>

#include "TestServer.h"
#include "WebServerFixture.h"
#include "server/storage/Migrations.h"
#include "server/storage/Storage.h"

namespace BrenvoTest {
namespace {

using nlohmann::json;
namespace Storage = BrenvoServer::Storage;

// Drives the player account routes over HTTP and checks the answers against what ends up stored. A
// test signs up its players with NewPlayer, sends requests with their tokens, then reads the state
// back through another route or through a second Storage opened on the server's data folder. That
// second connection also stands in for another service, banning an account or recording match
// results while the server runs. The coin sums rest on the 1000 coins a new account starts with,
// so a different grant would shift the expected balances.
const char* const kSlotPrize = "ست شدن اشکال در کازینو ماشین";
const char* const kOfflineWin = "جایزه برنده شدن در بازی آفلاین";

class ProfileTest : public WebServerTest {
protected:
    // Returns the whole answer, so a caller can check the status, the new balance or the result
    // code.
    HttpResult ChangeCoin(const std::string& token, int64_t value, const std::string& reason) {
        return Call("PUT", "/api/Users/coin/change", token, json{{"value", value}, {"reason", reason}});
    }
    // Asks the server afresh, so a balance is checked independently of what the change route
    // answered.
    int64_t Coins(const std::string& token) { return Call("GET", "/api/Users/Info", token).Json()["Coin"]; }
};

TEST_F(ProfileTest, EveryCoinChangeIsALedgerEntryWithItsReason) {
    const std::string token = NewPlayer("coin_player");
    const int64_t id = MyId(token);
    const std::string win = "جایزه برنده شدن در بازی آفلاین";
    // The running balance is 1000 + 200 = 1200, then 1200 - 450 = 750.
    EXPECT_EQ(ChangeCoin(token, 200, win).Json()["coin"], 1200);
    EXPECT_EQ(ChangeCoin(token, -450, "hint purchase").Json()["coin"], 750);
    EXPECT_EQ(Coins(token), 750);

    // One coin more than the 750 held: the charge is refused whole, not cut down to what is left.
    const auto refused = ChangeCoin(token, -751, "too expensive");
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(Coins(token), 750);

    // Each body breaks one rule: no reason, no value, an empty reason, a fraction, a number sent
    // as text, and a value above the 32-bit maximum of 2147483647.
    for (const auto& bad : {json{{"value", 10}}, json{{"reason", "r"}}, json{{"value", 10}, {"reason", ""}},
                            json{{"value", 1.5}, {"reason", "r"}}, json{{"value", "10"}, {"reason", "r"}},
                            json{{"value", 3000000000LL}, {"reason", "r"}}}) {
        EXPECT_EQ(Call("PUT", "/api/Users/coin/change", token, bad).status, 400) << bad.dump();
    }
    // This value still fits in 32 bits, but its sum with the 750 held does not.
    EXPECT_EQ(ChangeCoin(token, INT32_MAX, "overflow").status, 400);
    EXPECT_EQ(Coins(token), 750);

    Storage::Storage storage(dataDir_, BrenvoTest::TestDatabaseSetting(dataDir_));
    const auto entries = storage.coins.Entries(id);
    // The starting grant and the two accepted changes, oldest first; refused requests leave no
    // entry.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].reason, "starting coins");
    EXPECT_EQ(entries[0].amount, 1000);
    EXPECT_EQ(entries[1].reason, win);
    EXPECT_EQ(entries[1].amount, 200);
    EXPECT_EQ(entries[2].reason, "hint purchase");
    EXPECT_EQ(entries[2].balanceAfter, 750);
}

TEST_F(ProfileTest, ACoinRewardPaysNoMoreThanItsCatalogueAndOtherReasonsOnlyTakeAway) {
    const std::string token = NewPlayer("minter");
    // The cases run in order on one account, so the final charge of 450 is covered by the rewards
    // before it. Values just above a reward's limit, such as 201 after 200, pin the limit exactly.
    const struct {
        const char* reason;
        int64_t value;
        long status;
    } cases[] = {
        {kOfflineWin, 200, 200},
        {kOfflineWin, 201, 400},
        {kSlotPrize, 1000, 200},
        {kSlotPrize, 500, 200},
        {kSlotPrize, 1001, 400},
        {"جایزه بازدید از صفحه اجتماعی", 50, 200},
        {"جایزه بازدید از صفحه اجتماعی", 51, 400},
        {"gift", 1, 400},
        {kSlotPrize, 100000000, 400},
        {"خرید راهنما", -450, 200},
    };
    // With the statuses listed, this ends at 1000 + 200 + 1000 + 500 + 50 - 450 = 2300.
    int64_t expected = 1000;
    for (const auto& c : cases) {
        const auto answer = ChangeCoin(token, c.value, c.reason);
        EXPECT_EQ(answer.status, c.status) << c.reason << " " << c.value;
        if (c.status == 400) {
            EXPECT_EQ(answer.ResultCode(), -1) << "the client's failed coin change";
        }
        // Follows the actual answer rather than the expected one, so the last check compares the
        // balance with what the server said it accepted.
        if (answer.status == 200) expected += c.value;
    }
    EXPECT_EQ(Coins(token), expected);
}

TEST_F(ProfileTest, CoinChangesSentTogetherAreAllApplied) {
    const std::string token = NewPlayer("busy_player");
    // 200 changes of one coin in all, sent by eight threads against a single balance.
    constexpr int kThreads = 8, kEach = 25;
    std::vector<std::thread> threads;
    std::atomic<int> ok{0};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            // Each thread has its own client, so requests can overlap instead of queueing on a
            // shared one.
            TestHttp http(host_->WebUrl());
            for (int i = 0; i < kEach; ++i) {
                const auto answer = http.Request("PUT", "/api/Users/coin/change",
                                                 json{{"value", 1}, {"reason", kSlotPrize}}.dump(),
                                                 {"Authorization: Bearer " + token});
                if (answer.status == 200) ++ok;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(ok, kThreads * kEach);
    // 1000 + 200 = 1200. Two changes that read the same old balance would lose a coin and end
    // lower, even with every answer 200.
    EXPECT_EQ(Coins(token), 1000 + kThreads * kEach);
    Storage::Storage storage(dataDir_, BrenvoTest::TestDatabaseSetting(dataDir_));
    const auto entries = storage.coins.Entries(MyId(token));
    // 201 entries: the starting grant plus one for each change.
    ASSERT_EQ(entries.size(), 1u + kThreads * kEach);
    EXPECT_EQ(entries.back().balanceAfter, 1000 + kThreads * kEach);
}

TEST_F(ProfileTest, TheUserNameChangeCostsCoinsAndNeedsAFreeName) {
    const std::string token = NewPlayer("old_name");
    NewPlayer("occupied");
    auto rename = [&](const std::string& name) {
        return Call("PUT", "/api/Users/editUserName", token, json{{"username", name}});
    };
    // Differs from the taken name only in case, so the comparison must ignore case.
    EXPECT_EQ(rename("Occupied").ResultCode(), 102);
    EXPECT_EQ(rename("bad name!").status, 400);
    // The player's current name is refused too, which saves him from paying for no change.
    EXPECT_EQ(rename("old_name").status, 400);
    // None of the three refusals has cost anything.
    EXPECT_EQ(Coins(token), 1000);

    ASSERT_EQ(rename("new_name").status, 200);
    const auto info = Call("GET", "/api/Users/Info", token).Json();
    EXPECT_EQ(info["UserName"], "new_name");
    // The change takes the whole starting balance, which sets up the refusal for lack of coins
    // below.
    EXPECT_EQ(info["Coin"], 0);
    EXPECT_FALSE(info["UpdatedAt"].is_null());
    EXPECT_EQ(Login("new_name").status, 200);
    // The old name no longer leads to an account.
    EXPECT_EQ(Login("old_name").ResultCode(), 105);

    const auto poor = rename("newer_name");  // no coins left
    EXPECT_EQ(poor.status, 400);
    EXPECT_EQ(Call("GET", "/api/Users/Info", token).Json()["UserName"], "new_name");
}

TEST_F(ProfileTest, AvatarChangeIsStored) {
    const std::string token = NewPlayer("avatar_player");
    EXPECT_EQ(Call("PUT", "/api/Users/changeCurrentAvatar", token, json{{"avatarName", "12"}}).status, 200);
    EXPECT_EQ(Call("GET", "/api/Users/Info", token).Json()["Avatar"], "12");
    EXPECT_EQ(Call("PUT", "/api/Users/changeCurrentAvatar", token, json{{"avatarName", ""}}).status, 400);
    EXPECT_EQ(Call("PUT", "/api/Users/changeCurrentAvatar", token, json{{"avatarName", 5}}).status, 400);
    // Neither the empty name nor the number has replaced the stored avatar.
    EXPECT_EQ(Call("GET", "/api/Users/Info", token).Json()["Avatar"], "12");
}

TEST_F(ProfileTest, WinAndLoseCountsFollowRecordedResults) {
    const std::string a = NewPlayer("winner"), b = NewPlayer("loser");
    EXPECT_EQ(Call("GET", "/api/Users/winAndLoseCount", a).Json(), (json{{"win", 0}, {"lose", 0}}));
    {
        // The referee records results through its own connection to the same database.
        Storage::Storage storage(dataDir_, BrenvoTest::TestDatabaseSetting(dataDir_));
        storage.stats.RecordMatchResult(MyId(a), MyId(b));
        storage.stats.RecordMatchResult(MyId(a), MyId(b));
        storage.stats.RecordMatchResult(MyId(b), MyId(a));
        // The call must also return normally, since an exception here would fail the test.
        storage.stats.AddWin(987654);  // no such account: ignored
    }
    EXPECT_EQ(Call("GET", "/api/Users/winAndLoseCount", a).Json(), (json{{"win", 2}, {"lose", 1}}));
    EXPECT_EQ(Call("GET", "/api/Users/winAndLoseCount", b).Json(), (json{{"win", 1}, {"lose", 2}}));
}

TEST_F(ProfileTest, SearchFindsNamesByFragmentBestMatchFirst) {
    const std::string me = NewPlayer("sara");
    // The names put the fragment at the start, in the middle and, in "sa_ra", broken by an
    // underscore.
    for (const char* name : {"sarah", "Big_Sara", "reza", "sa_ra"}) NewPlayer(name);
    const std::string banned = NewPlayer("sara_banned");
    {
        Storage::Storage storage(dataDir_, BrenvoTest::TestDatabaseSetting(dataDir_));
        storage.users.SetBanned(MyId(banned), true, 0);
    }
    auto names = [&](const std::string& query) {
        std::vector<std::string> out;
        for (const auto& u : Call("GET", "/api/Users/Search/ByUserName?query=" + query, me).Json())
            out.push_back(u["UserName"]);
        return out;
    };
    // "sarah" starts with the fragment and "Big_Sara" only contains it, so "sarah" comes first
    // although it was created first as well; the capital S still matches.
    EXPECT_EQ(names("sar"), (std::vector<std::string>{"sarah", "Big_Sara"}));  // not the caller, not banned
    EXPECT_EQ(names("SARAH"), (std::vector<std::string>{"sarah"}));
    EXPECT_EQ(names("sa_"), (std::vector<std::string>{"sa_ra"}));      // "_" is not a wildcard
    EXPECT_EQ(names("%25"), (std::vector<std::string>{}));             // nor is "%"
    EXPECT_EQ(names("+sarah+"), (std::vector<std::string>{"sarah"}));  // form-encoded blanks trimmed
    // Decodes to a quote followed by OR 1=1 and a comment mark. Taken as plain text it matches no
    // name; run as SQL it could match them all.
    EXPECT_EQ(names("%27%20OR%201%3D1%20--"), (std::vector<std::string>{}));
    EXPECT_EQ(names(""), (std::vector<std::string>{}));
    // 65 characters is too long, and the bytes of the next query are not valid UTF-8; both are
    // refused rather than answered with an empty list.
    EXPECT_EQ(Call("GET", "/api/Users/Search/ByUserName?query=" + std::string(65, 'a'), me).status, 400);
    EXPECT_EQ(Call("GET", "/api/Users/Search/ByUserName?query=%ff%fe", me).status, 400);
}

TEST_F(ProfileTest, OpponentInfoGivesTheSummaryOfAnotherPlayer) {
    const std::string me = NewPlayer("asker");
    const std::string other = NewPlayer("opponent");
    const auto answer = Call("GET", "/api/Users/inMatch/opponentInfo/" + std::to_string(MyId(other)), me);
    ASSERT_EQ(answer.status, 200);
    // Compares the whole object, so an extra field fails the test just as a missing or changed one
    // does.
    EXPECT_EQ(answer.Json(), (json{{"Id", MyId(other)},
                                   {"Username", "opponent"},
                                   {"DisplayName", "test-1"},
                                   {"Avatar", "Male"},
                                   {"Level", 1},
                                   {"IsOnline", false},
                                   {"NetId", ""}}));
    EXPECT_EQ(Call("GET", "/api/Users/inMatch/opponentInfo/99999", me).ResultCode(), 104);
    // The id must be a number to its end; reading only the leading digits would look up account
    // 12.
    EXPECT_EQ(Call("GET", "/api/Users/inMatch/opponentInfo/12abc", me).status, 400);
}

TEST_F(ProfileTest, ReportsAreStoredForTheTarget) {
    const std::string me = NewPlayer("reporter");
    const std::string other = NewPlayer("rude_one");
    const int64_t target = MyId(other);
    // Text outside ASCII, which has to come back from the database byte for byte.
    const std::string reason = "\xD9\x86\xDA\x98\xD8\xA7\xD8\xAF \xD9\xBE\xD8\xB1\xD8\xB3\xD8\xAA\xDB\x8C";
    const auto accepted =
        Call("POST", "/api/Users/report", me, json{{"UserId", target}, {"Description", reason}});
    EXPECT_EQ(accepted.status, 200);
    EXPECT_EQ(accepted.body, "");
    // A description may be empty, so this report counts towards the two expected below.
    EXPECT_EQ(Call("POST", "/api/Users/report", me, json{{"UserId", target}, {"Description", ""}}).status,
              200);
    EXPECT_EQ(
        Call("POST", "/api/Users/report", me, json{{"UserId", 424242}, {"Description", "x"}}).ResultCode(),
        104);
    // Nobody can report himself.
    EXPECT_EQ(Call("POST", "/api/Users/report", me, json{{"UserId", MyId(me)}, {"Description", "x"}}).status,
              400);
    EXPECT_EQ(Call("POST", "/api/Users/report", me, json{{"UserId", "1"}, {"Description", "x"}}).status, 400);
    Storage::Storage storage(dataDir_, BrenvoTest::TestDatabaseSetting(dataDir_));
    const auto reports = storage.reports.AboutPlayer(target);
    // The refused reports have left nothing behind for this target.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].reporterId, MyId(me));
    EXPECT_EQ(reports[0].description, reason);
}

TEST_F(ProfileTest, ARestartOnTheSameDataFolderKeepsEverything) {
    const std::string token = NewPlayer("persistent");
    ASSERT_EQ(Call("POST", "/api/Users/CreateMeta", token,
                   json{{"metaKey", "PassedLevels"}, {"value", R"(["ch1-lvl1"])"}})
                  .status,
              200);
    ASSERT_EQ(ChangeCoin(token, 200, kOfflineWin).status, 200);
    // The token from before the restart is used again below, so sessions have to outlive the
    // server process state as well.
    RestartServer();
    EXPECT_EQ(Call("GET", "/api/Users/GetMeta/PassedLevels", token).Json()["value"], R"(["ch1-lvl1"])");
    EXPECT_EQ(Coins(token), 1200);
    EXPECT_EQ(Login("persistent").status, 200);
    // The name is still taken after the restart.
    EXPECT_EQ(SignUp(SignUpBody("persistent")).ResultCode(), 102);
    Storage::Storage storage(dataDir_, BrenvoTest::TestDatabaseSetting(dataDir_));
    // Reopening an existing database must leave it at the newest schema version.
    EXPECT_EQ(storage.db.SchemaVersion(), Storage::LatestSchemaVersion());
}

}  // namespace
}  // namespace BrenvoTest
