// The advertising service: loading after its delay, failed loads, the rewarded video's countdown and
// the order of its events, the interstitial's close button.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineFixture.h"
#include "engine/Ads.h"
#include "engine/UiDriver.h"

using namespace Engine;

namespace {

// Ads keeps its settings in static state, so the fixture resets them both before and after each
// test; otherwise a delay or failure switch set by one test would reach the next. The base class
// constructor has already built the runtime when this one runs, and the tests move its clock to
// reach the 1.5 second load and the 5 second video.
class AdsTest : public EngineTest::EngineFixture {
protected:
    AdsTest() {
        Ads::Reset();
        Ads::Configure("test-app");
        Ads::Settings().loadSeconds = 1.5;
        Ads::Settings().videoSeconds = 5;
    }
    ~AdsTest() override { Ads::Reset(); }

    // Records every event of an ad as a word, in the order raised.
    void Record(AdBase& ad) {
        // The listeners hold this fixture's pointer and append to one shared vector, so the
        // fixture must outlive the ad; the tests keep their ads as locals for that reason.
        ad.OnAdLoaded.AddListener([this] { events.push_back("loaded"); });
        ad.OnAdFailedToLoad.AddListener([this](const std::string&) { events.push_back("failed"); });
        ad.OnAdShown.AddListener([this] { events.push_back("shown"); });
        ad.OnAdClosed.AddListener([this] { events.push_back("closed"); });
    }
    void Record(RewardedAd& ad) {
        // The cast picks the AdBase overload. Without it the call would resolve to this same
        // function and recurse without end.
        Record(static_cast<AdBase&>(ad));
        ad.OnUserEarnedReward.AddListener([this] { events.push_back("rewarded"); });
    }
    std::vector<std::string> events;
};

TEST_F(AdsTest, AnAdLoadsAfterItsDelayAndCannotBeShownBefore) {
    RewardedAd ad("video");
    Record(ad);
    ad.Load();
    ad.Load();  // a second request while loading starts nothing more
    EXPECT_THROW(ad.Show(), AdError);
    // 1.4 seconds is just short of the 1.5 second delay, and the further 0.2 brings the clock to
    // 1.6, just past it.
    runtime->RunFor(1.4);
    EXPECT_FALSE(ad.IsLoaded());
    runtime->RunFor(0.2);
    EXPECT_TRUE(ad.IsLoaded());
    // Both requests were made at the same moment, so a second load would also have finished by now
    // and added another word.
    EXPECT_EQ(events, (std::vector<std::string>{"loaded"}));
}

TEST_F(AdsTest, FailedLoadsLeaveTheAdUnloaded) {
    struct Case {
        const char* what;
        bool configured;
        bool failToLoad;
    };
    for (const Case& c : {Case{"no fill", true, true}, Case{"not configured", false, false}}) {
        SCOPED_TRACE(c.what);
        Ads::Reset();
        if (c.configured) Ads::Configure("test-app");
        Ads::Settings().failToLoad = c.failToLoad;
        // Both cases write to the same vector, so the words of the first must go before the second
        // is compared.
        events.clear();
        InterstitialAd ad("inter");
        Record(ad);
        ad.Load();
        runtime->RunFor(2);
        EXPECT_FALSE(ad.IsLoaded());
        EXPECT_EQ(events, (std::vector<std::string>{"failed"}));
        EXPECT_THROW(ad.Show(), AdError);
        EXPECT_EQ(runtime->Find("AdPanel"), nullptr);
    }
}

TEST_F(AdsTest, AVideoWatchedToTheEndRewardsBeforeItCloses) {
    RewardedAd ad("video");
    Record(ad);
    ad.Load();
    runtime->RunFor(2);
    ad.Show();
    EXPECT_FALSE(ad.IsLoaded()) << "a shown ad is spent";
    runtime->RunFor(0.1);
    ASSERT_TRUE(UiDriver::IsShown(RewardedAd::CountdownName));
    // The countdown rounds up: after 0.1 seconds 4.9 remain and it reads 05, after 2.1 seconds 2.9
    // remain and it reads 03, and at 5.1 it stays at 00.
    EXPECT_EQ(UiDriver::TextOf(RewardedAd::CountdownName), "00 : 00 : 05");
    runtime->RunFor(2);
    EXPECT_EQ(UiDriver::TextOf(RewardedAd::CountdownName), "00 : 00 : 03");
    runtime->RunFor(3);
    EXPECT_EQ(UiDriver::TextOf(RewardedAd::CountdownName), "00 : 00 : 00");
    // The reward comes when the countdown ends, while the panel is still open; the closed event
    // waits for the button.
    EXPECT_EQ(events, (std::vector<std::string>{"loaded", "shown", "rewarded"}));
    UiDriver::Press(RewardedAd::CloseButtonName);
    runtime->RunFor(0.1);
    EXPECT_FALSE(ad.IsShowing());
    EXPECT_EQ(runtime->Find("AdPanel"), nullptr);
    EXPECT_EQ(events, (std::vector<std::string>{"loaded", "shown", "rewarded", "closed"}));
}

TEST_F(AdsTest, AVideoClosedEarlyPaysNothing) {
    RewardedAd ad("video");
    Record(ad);
    ad.Load();
    runtime->RunFor(2);
    ad.Show();
    runtime->RunFor(4.5);
    UiDriver::Press(RewardedAd::CloseButtonName);
    // The button is pressed at 4.5 of 5 seconds. Running on to 7.5 passes the point where the
    // video would have ended, so a countdown left running would show up as a reward.
    runtime->RunFor(3);
    EXPECT_EQ(events, (std::vector<std::string>{"loaded", "shown", "closed"}));
}

TEST_F(AdsTest, TheInterstitialClosesWithItsButton) {
    InterstitialAd ad("inter");
    Record(ad);
    ad.Load();
    runtime->RunFor(2);
    ad.Show();
    EXPECT_THROW(ad.Show(), AdError);
    runtime->RunFor(0.1);
    EXPECT_TRUE(UiDriver::IsShown("AdPanel"));
    UiDriver::Press(InterstitialAd::CloseButtonName);
    runtime->RunFor(0.1);
    EXPECT_EQ(events, (std::vector<std::string>{"loaded", "shown", "closed"}));
}

TEST_F(AdsTest, AnAdDestroyedWhileShownTakesItsPanelAndRaisesNothingMore) {
    {
        RewardedAd ad("video");
        Record(ad);
        ad.Load();
        runtime->RunFor(2);
        // No frame runs between this call and the ad's destruction at the closing brace, and the
        // expected list has no "shown", so Show does not raise that event itself.
        ad.Show();
    }
    runtime->RunFor(6);
    EXPECT_EQ(runtime->Find("AdPanel"), nullptr);
    EXPECT_EQ(events, (std::vector<std::string>{"loaded"}));
}

TEST(ClockText, TwoDigitsEachLeftToRight) {
    EXPECT_EQ(ClockText(0), "00 : 00 : 00");
    // 7199 is 1 * 3600 + 59 * 60 + 59, the last second before two hours. The next value has ten
    // hours, one minute and one second, and a negative count reads as zero.
    EXPECT_EQ(ClockText(7199), "01 : 59 : 59");
    EXPECT_EQ(ClockText(36000 + 61), "10 : 01 : 01");
    EXPECT_EQ(ClockText(-5), "00 : 00 : 00");
}

}  // namespace
