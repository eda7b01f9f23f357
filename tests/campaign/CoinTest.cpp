// Coins against our web service: signed changes with their reasons, the balance and its local copy.

#include <gtest/gtest.h>

#include "ApiFixture.h"
#include "ScriptedResponder.h"
#include "api/ApiRequests/UserApiRequests.h"
#include "campaign/CoinController.h"
#include "settings/EncyptionPrefs.h"

using namespace Brenvo;
using Controllers::CoinController;
using Library::EncyptionPrefs;

namespace {

using CoinTest = ApiTest::ApiFixture;

// Despite its name, SubtractCoin adds the signed amount it is given: 200, -450 and -50 take the
// balance to start + 200, start - 250 and start - 300, and AddCoin(1000) then to start + 700.
TEST_F(CoinTest, ChangesAreSentWithTheirSignUnchanged) {
    NewPlayer("coins_1");
    const int start = Await(CoinController::GetCoin());
    struct Case {
        int amount;
        const char* reason;
    };
    const Case cases[] = {
        {200, "جایزه برنده شدن در بازی آفلاین"}, {-450, "خرید راهنما"}, {-50, "خرید اواتار"}};
    int expected = start;
    for (const Case& c : cases) {
        CoinController::SubtractCoin(c.amount, c.reason);
        // The change is sent without being awaited, so it has to finish before the balance is
        // read.
        Settle();
        expected += c.amount;
        EXPECT_EQ(Await(CoinController::GetCoin()), expected) << c.amount;
    }
    CoinController::AddCoin(1000, "ست شدن اشکال در کازینو ماشین");
    Settle();
    EXPECT_EQ(Await(CoinController::GetCoin()), expected + 1000);
    EXPECT_TRUE(Await(CoinController::RefreshOnlineCoinAsync("خرید اواتار", -100)));
}

TEST_F(CoinTest, AutoSyncStoresTheServiceBalanceLocally) {
    NewPlayer("coins_2");
    // A missing copy does not count as 0 coins, or this would be true.
    EXPECT_FALSE(CoinController::CompareDesiredAAACoinToUserCoin(1'000'000));  // no local copy yet
    CoinController::AutoSyncCoin();
    Settle();
    const int balance = ServiceCoins();
    EXPECT_EQ(EncyptionPrefs::GetEncryptedDataInt("Coin"), balance);
    // True when the local balance is at most the given amount: equal passes, one less does not.
    EXPECT_TRUE(CoinController::CompareDesiredAAACoinToUserCoin(balance));
    EXPECT_FALSE(CoinController::CompareDesiredAAACoinToUserCoin(balance - 1));
    CoinController::RefreshCoin(77);
    EXPECT_EQ(EncyptionPrefs::GetEncryptedDataInt("Coin"), 77);
}

TEST_F(CoinTest, WithoutAnAccountTheBalanceCannotBeReadAndChangesAreNotSent) {
    EXPECT_THROW(Await(CoinController::GetCoin()), std::runtime_error);
    EXPECT_FALSE(Await(CoinController::RefreshOnlineCoinAsync("x", 5)));
    CoinController::AutoSyncCoin();
    Settle();
    EXPECT_TRUE(log.Contains("[AutoSyncCoin] the player's coins could not be read"));
    // A failed read stores nothing, so there is still no copy rather than a false 0.
    EXPECT_FALSE(EncyptionPrefs::GetEncryptedData("Coin"));
}

TEST_F(CoinTest, InstanceRegistersWhileItsObjectLives) {
    Engine::Object* holder = runtime->CreateObject("Coins");
    auto* coins = holder->AddComponent<CoinController>();
    // Registering waits for a frame, and so does the removal after Destroy. A frame of 0 seconds
    // is enough for both.
    runtime->Frame(0);
    EXPECT_EQ(CoinController::Instance, coins);
    runtime->Destroy(holder);
    runtime->Frame(0);
    EXPECT_EQ(CoinController::Instance, nullptr);
}

TEST_F(CoinTest, AnAnswerThatIsNotJsonIsCaughtAtTheFireAndForgetEdgeAndLogged) {
    ApiTest::ScriptedResponder responder({{500, "<html>oops</html>"}});
    UseUrl(responder.Url());
    // Without a token the change would not be sent, and the scripted answer would never be read.
    EncyptionPrefs::SetEncryptedData("ClientAccountToken", std::string("tok"));
    CoinController::AddCoin(5, "x");
    Settle();
    EXPECT_TRUE(log.Contains("[RefreshOnlineCoin] the error answer is not JSON"));
}

}  // namespace
