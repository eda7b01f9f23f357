// Hearts against our web service on the engine's virtual clock: losing, the refill queue, the
// countdown texts, refills falling due, rewards above the cap.

#include <gtest/gtest.h>

#include "ApiFixture.h"
#include "api/ApiRequests/UserApiRequests.h"
#include "campaign/HeartSystem.h"
#include "campaign/OfflineController.h"
#include "campaign/UtcClock.h"
#include "engine/Ui.h"
#include "settings/EncyptionPrefs.h"

using namespace Brenvo;
using ApiRequests::UserApiRequests;
using Controllers::HeartSystem;
using Controllers::UtcClock;
using Library::EncyptionPrefs;

namespace {

// Times are Unix milliseconds. A fixed starting point lets the tests compare queue entries
// exactly.
constexpr int64_t kBase = 1'700'000'000'000;
constexpr int64_t kTenMinutes = 600'000;

class HeartTest : public ApiTest::ApiFixture {
protected:
    HeartTest() {
        // A new player starts with five hearts, which is why one loss reads as 4 in the first
        // test.
        NewPlayer("hearts_1");
        Await(Controllers::OfflineController::CreateInstanceDataAsync());
        EncyptionPrefs::SetEncryptedData("HeartInfo", std::string("[]"));  // as the start-up loader does
        assets.Write("scenes/MainScene.json", R"({"objects":[
            {"name":"HeartText","text":{"text":"?"},"children":[{"name":"Countdown","active":false,"text":{"text":""}}]},
            {"name":"HeartBox","tag":"heart","children":[{"name":"Timer","active":false,
                "children":[{"name":"Label","text":{"text":""}}]}]}]})");
        attachSystem = false;
        Engine::Runtime::RegisterScene("MainScene", [](Engine::Scene& scene) {
            if (!attachSystem) return;
            auto* system = scene.Get("HeartText")->AddComponent<HeartSystem>();
            system->heartText = scene.Get<Engine::Text>("HeartText");
            system->eachHeartTime = 1;  // one minute keeps the run short
        });
        assets.Write("scenes/GameScene.json", R"({"objects":[
            {"name":"HeartBox","tag":"heart","children":[{"name":"Timer","active":false,
                "children":[{"name":"Label","text":{"text":""}}]}]}]})");
    }
    // The clock sources capture this fixture, so they have to be removed before it is destroyed; a
    // later clock read would otherwise use a dead object.
    ~HeartTest() override { UtcClock::SetSource(nullptr); }

    void UseFixedClock() {
        UtcClock::SetSource([this] { return now; });
    }
    void UseGameClock() {
        // Adding 0.5 rounds to the nearest millisecond where the cast alone would cut off:
        // 0.0159999 s gives 16, not 15.
        UtcClock::SetSource([this] { return kBase + static_cast<int64_t>(runtime->time() * 1000.0 + 0.5); });
    }
    int Hearts() { return std::stoi(Meta("HeartCount")); }
    void SetHearts(int n) { Await(UserApiRequests::EditMetaData("HeartCount", std::to_string(n))); }
    std::vector<int64_t> Queue() { return HeartSystem::ReadQueue(); }
    std::string Label() { return runtime->Find("HeartBox/Timer/Label")->GetComponent<Engine::Text>()->text; }
    bool TimerShown() { return runtime->FindAllByName("Timer").at(0)->activeSelf(); }
    // Runs `seconds` of game time, one second at a time, letting each second's requests finish.
    void RunSeconds(int seconds) {
        for (int i = 0; i < seconds; ++i) {
            runtime->RunFor(1.0, 0.5f);
            Settle();
        }
    }

    // It is static so that the scene callback, which captures nothing, can read it. The value
    // outlives a test, hence the constructor setting it to false again. While it is false, the
    // member below is the only HeartSystem at work.
    static inline bool attachSystem = false;
    int64_t now = kBase;
    HeartSystem hearts;  // not on an object: steps are driven by the test
};

TEST_F(HeartTest, LosingHeartsQueuesChainedRefills) {
    UseFixedClock();
    Await(hearts.SubtractHeartAsync());
    EXPECT_EQ(Hearts(), 4);
    ASSERT_EQ(Queue().size(), 1u);
    EXPECT_EQ(Queue()[0], kBase + kTenMinutes);
    EXPECT_TRUE(HeartSystem::CanCounting());
    EXPECT_TRUE(log.Contains("in add minute : true"));
    EXPECT_TRUE(log.Contains("Heart Subtracted and Set Counting to true"));

    now += 5'000;  // chained after the first, not after now
    Await(hearts.SubtractHeartAsync());
    EXPECT_EQ(Hearts(), 3);
    ASSERT_EQ(Queue().size(), 2u);
    // The second refill falls at kBase + 1,200,000. Counting from the moment of the second loss
    // would have given kBase + 1,205,000.
    EXPECT_EQ(Queue()[1], Queue()[0] + kTenMinutes);
    EXPECT_EQ(HeartSystem::GetNextTime(), Queue()[0]);
    EXPECT_TRUE(Await(HeartSystem::HaveHurt()));
}

TEST_F(HeartTest, CountdownAndTheLastSecondOnEveryDisplay) {
    runtime->LoadScene("GameScene");
    UseFixedClock();
    SetHearts(3);
    // SetHearts changes only the count, so the refills for the two missing hearts are queued by
    // hand, at kBase + 600,000 and kBase + 1,200,000.
    hearts.AddMinute();
    hearts.AddMinute();
    const int64_t first = Queue()[0];
    ASSERT_EQ(first, kBase + kTenMinutes);

    Await(hearts.GenerateHeartTimer());
    EXPECT_EQ(Label(), "00 : 09 : 59");  // the time left minus one second
    EXPECT_TRUE(TimerShown());

    // 61,000 ms remain; taking off one second leaves 60,000, shown as exactly one minute. No heart
    // is given back yet.
    now = first - 61'000;
    Await(hearts.GenerateHeartTimer());
    EXPECT_EQ(Label(), "00 : 01 : 00");
    EXPECT_EQ(Hearts(), 3);

    // Of the 1,400 ms left, taking off one second leaves 400, less than a whole second. The step
    // therefore returns the heart slightly early, removes its queue entry, and the label shows the
    // new count in place of a time.
    now = first - 1'400;  // the last second
    Await(hearts.GenerateHeartTimer());
    EXPECT_EQ(Hearts(), 4);
    EXPECT_EQ(Queue(), std::vector<int64_t>{first + kTenMinutes});
    EXPECT_EQ(Label(), "4");

    // A step that comes late still brings back only that one heart.
    now = first + kTenMinutes - 300;
    Await(hearts.GenerateHeartTimer());
    EXPECT_EQ(Hearts(), 5);
    EXPECT_TRUE(Queue().empty());
    Await(hearts.GenerateHeartTimer());  // full: counting ends
    EXPECT_FALSE(HeartSystem::CanCounting());
    EXPECT_FALSE(TimerShown());
}

TEST_F(HeartTest, RefillsThatFellDueWhileClosedFillUpAtOnce) {
    UseFixedClock();
    SetHearts(3);
    // One refill is five seconds overdue and the other is still ten minutes away. The overdue one
    // makes the step fill the count from 3 to 5 and clear the whole queue, unlike the last-second
    // case, which returns a single heart.
    HeartSystem::WriteQueue({kBase - 5'000, kBase + kTenMinutes});
    // The flag starts as true so that the final check proves the step itself wrote "false".
    EncyptionPrefs::SetEncryptedData("CanCounting", std::string("true"));
    Await(hearts.GenerateHeartTimer());
    EXPECT_EQ(Hearts(), 5);
    EXPECT_TRUE(Queue().empty());
    EXPECT_EQ(EncyptionPrefs::GetEncryptedData("CanCounting"), "false");
}

TEST_F(HeartTest, RewardsAboveTheCapAreCutBackToFive) {
    UseFixedClock();
    SetHearts(2);
    HeartSystem::WriteQueue({kBase + 1'000'000, kBase + 2'000'000});
    // AddHeart applies no cap: 2 + 10 gives 12. It also takes the later refill off the queue and
    // keeps the nearer one. The cut back to five, along with clearing the queue, happens only in
    // the next timer step.
    Await(HeartSystem::AddHeart(10, true));
    EXPECT_EQ(Hearts(), 12);
    EXPECT_EQ(Queue(), std::vector<int64_t>{kBase + 1'000'000});
    Await(hearts.GenerateHeartTimer());
    EXPECT_EQ(Hearts(), 5);
    EXPECT_TRUE(Queue().empty());
}

TEST_F(HeartTest, NoHeartsRefusePlayAndTheCountHasNoFloor) {
    UseFixedClock();
    SetHearts(1);
    EXPECT_TRUE(Await(HeartSystem::HaveHurt()));
    SetHearts(0);
    EXPECT_FALSE(Await(HeartSystem::HaveHurt()));
    Await(hearts.SubtractHeartAsync());
    EXPECT_EQ(Hearts(), -1);
    // The queue was empty before the loss, so its last entry is the refill for that loss. With
    // 1,200 ms left it counts as the last second, and the count rises from -1 to 0.
    now = Queue().back() - 1'200;
    Await(hearts.GenerateHeartTimer());
    EXPECT_EQ(Hearts(), 0);
    // A missing count is an error for HaveHurt; it is not read as zero hearts or as a full set.
    Await(UserApiRequests::DeleteMeta("HeartCount"));
    EXPECT_THROW(Await(HeartSystem::HaveHurt()), std::runtime_error);
}

TEST_F(HeartTest, AnEmptyQueueEndsCountingOnlyInTheMainMenu) {
    UseFixedClock();
    SetHearts(4);
    EncyptionPrefs::SetEncryptedData("CanCounting", std::string("true"));
    runtime->LoadScene("GameScene");
    // Both halves start from four hearts, an empty queue and counting switched on, so the loaded
    // scene alone makes the difference. In the game scene the step changes neither count nor flag;
    // in the main menu it fills the count to five and stops counting.
    Await(hearts.GenerateHeartTimer());
    EXPECT_EQ(Hearts(), 4);
    EXPECT_TRUE(HeartSystem::CanCounting());
    runtime->LoadScene("MainScene");
    Await(hearts.GenerateHeartTimer());
    EXPECT_EQ(Hearts(), 5);
    EXPECT_FALSE(HeartSystem::CanCounting());
}

TEST_F(HeartTest, MainMenuCountsDownAndRefillsOnTheVirtualClock) {
    UseGameClock();
    // This must be set before LoadScene, because the scene callback reads it while the scene is
    // being built.
    attachSystem = true;
    runtime->LoadScene("MainScene");
    runtime->Frame(0);
    Settle();
    ASSERT_NE(HeartSystem::Instance, nullptr);
    auto* heartText = runtime->Find("HeartText")->GetComponent<Engine::Text>();
    auto* countdown = runtime->FindAllByName("Countdown").at(0);
    EXPECT_EQ(heartText->text, "5");

    HeartSystem::Instance->SubtractHeart();
    RunSeconds(3);
    EXPECT_EQ(Hearts(), 4);
    EXPECT_EQ(heartText->text, "4");
    EXPECT_TRUE(countdown->activeSelf());
    // Only the hours and minutes are compared, as the seconds depend on when the frames ran. With
    // a refill time of one minute both are zero.
    EXPECT_EQ(countdown->GetComponent<Engine::Text>()->text.substr(0, 7), "00 : 00");

    // Together with the three seconds above this makes 63, enough to pass the one-minute refill.
    RunSeconds(60);
    EXPECT_EQ(Hearts(), 5);
    EXPECT_EQ(heartText->text, "5");
    EXPECT_TRUE(Queue().empty());
    EXPECT_FALSE(HeartSystem::CanCounting());

    runtime->LoadScene("GameScene");
    runtime->Frame(0);
    // The system lives on an object of the main menu, so changing scenes must also clear the
    // static pointer, or later callers would reach a destroyed component.
    EXPECT_EQ(HeartSystem::Instance, nullptr);
}

TEST(HeartFormatTest, CountdownTexts) {
    // Parts of a second are dropped, so 999 shows zero, and negative times are held at zero.
    // 3,723,000 ms splits into 3,600,000 + 120,000 + 3,000, giving 01 : 02 : 03.
    const std::pair<int64_t, const char*> cases[] = {
        {599'000, "00 : 09 : 59"},   {0, "00 : 00 : 00"},          {999, "00 : 00 : 00"},
        {3'723'000, "01 : 02 : 03"}, {86'399'000, "23 : 59 : 59"}, {-500, "00 : 00 : 00"},
    };
    for (const auto& [ms, text] : cases) EXPECT_EQ(HeartSystem::FormatCountdown(ms), text) << ms;
    EXPECT_EQ(HeartSystem::FormatNumber(7), "07");
    EXPECT_EQ(HeartSystem::FormatNumber(10), "10");
    EXPECT_EQ(HeartSystem::UnixTimeStampToDateTime(1'500).time_since_epoch(),
              std::chrono::milliseconds(1'500));
}

}  // namespace
