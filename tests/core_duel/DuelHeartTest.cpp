// What an offline duel costs in hearts, with the hearts kept by our web service.

#include <gtest/gtest.h>

#include "ApiFixture.h"
#include "DuelFixture.h"
#include "campaign/HeartSystem.h"
#include "campaign/Library/EncyptionPrefs.h"
#include "campaign/OfflineController.h"

namespace DuelTest {
namespace {

using Brenvo::Controllers::HeartSystem;

class DuelHeartTest : public DuelFixtureOn<ApiTest::ApiFixture> {
protected:
    DuelHeartTest() {
        NewPlayer("duel_hearts");
        Await(Brenvo::Controllers::OfflineController::CreateInstanceDataAsync());
        Brenvo::Library::EncyptionPrefs::SetEncryptedData("HeartInfo", std::string("[]"));
    }
    int Hearts() { return std::stoi(Meta("HeartCount")); }
    // Lets the heart requests and the refill queued a second after a loss finish.
    void SettleHearts() {
        Settle();
        runtime->RunFor(1.2);
        Settle();
    }
    void Leave() {
        Press("Canvas/MainPanel/Banner/CloseBtn");
        Press("YesBtn");
    }
};

TEST_F(DuelHeartTest, LeavingCostsOneHeartOnce) {
    ASSERT_EQ(Hearts(), 5);
    StartDuel(LevelIntent(offlineGameMode::NoLimit));
    ASSERT_NE(HeartSystem::Instance, nullptr) << "the duel screen keeps hearts";
    Leave();
    SettleHearts();
    EXPECT_EQ(Hearts(), 4);
    EXPECT_EQ(HeartSystem::ReadQueue().size(), 1u) << "one refill queued";
    Leave();
    SettleHearts();
    runtime->RunFor(20);
    SettleHearts();
    EXPECT_EQ(Hearts(), 4) << "no second heart, neither from leaving again nor from a loss sequence";
}

TEST_F(DuelHeartTest, ALossCostsOneHeartAndASurvivalEndNone) {
    struct Case {
        offlineGameMode mode;
        int hearts;
    };
    // NoLimit: the computer reaches the target (free play still pays); Survival: the player's turn
    // runs out, which shows only the panel.
    for (const Case& c : {Case{offlineGameMode::NoLimit, 4}, Case{offlineGameMode::Survival, 5}}) {
        Await(HeartSystem::AddHeart(5 - Hearts(), false));
        StartDuel(LevelIntent(c.mode, {{"maxPoint", 4}, {"isHard", true}, {"canSkip", false}, {"eachStageTimer", 9.0f}}));
        SetOrder({u"بادام", u"سیب"});
        if (c.mode == offlineGameMode::NoLimit) {
            ASSERT_TRUE(Send(u"سیب"));
        }
        ASSERT_TRUE(runtime->RunUntil([&] { return Duel().isEnded; }, 20));
        SettleHearts();
        runtime->RunFor(2);
        SettleHearts();
        EXPECT_EQ(Hearts(), c.hearts) << static_cast<int>(c.mode);
    }
}

}  // namespace
}  // namespace DuelTest
