/*
 * Plays the rewarded video and the interstitial, and turns what happens to them into game effects.
 * Start builds both ads, hooks their events and begins loading. ShowVideo remembers who asked in
 * _from, and the earned-reward event later reads it to choose the prize. ShowBanner leads out of
 * the duel: closing the interstitial, failing to show it or running out of retries all end in
 * LeaveGameAndOpenMenu. Start must have run before either ad can be shown, since it creates the ad
 * objects.
 */
#include "rewards/Ads/AdsSystem.h"

#include "api/GameConfig.h"
#include "campaign/HeartSystem.h"
#include "engine/Ads.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "rewards/Slot/SlotMachineManager.h"
#include "rewards/Store/StoreFeedback.h"
#include "ui/Feedback.h"

namespace Brenvo::Controllers {

namespace {

// The saved chances are reset even when no slot machine exists in the scene; a live machine is
// then told to read them again.
void ChancesBack() {
    SlotMachineManager::ResetChanceSettings();
    if (SlotMachineManager::instance) SlotMachineManager::instance->UpdateSlotChance();
}

// Leaves the duel and opens the menu; runs on its own, since the scene change takes this system away.
// A failed leave (the connection dropped, the server refused) still takes the player to the menu.
Engine::Task<void> LeaveGameAndOpenMenu() {
    try {
        if (AdsSystem::LeaveGame) co_await AdsSystem::LeaveGame();
    } catch (const std::exception& e) {
        Engine::Log::Warning(std::string("[AdsSystem.LeaveGame] ") + e.what());
    }
    Engine::Runtime::Current().LoadSceneAsync("MainScene");
}

}  // namespace

AdsSystem::AdsSystem() = default;

AdsSystem::~AdsSystem() {
    // The comparison matters when a newer AdsSystem has already registered itself: destroying the
    // old one must not clear the newer pointer.
    if (instance == this) instance = nullptr;
}

void AdsSystem::Awake() { instance = this; }

void AdsSystem::OnDestroy() {
    if (instance == this) instance = nullptr;
}

void AdsSystem::Start() {
    // These placement names stay in use when no configuration has been loaded.
    std::string rewardedId = "rewarded", interstitialId = "interstitial";
    if (GameConfig::Configured()) {
        const GameConfiguration& config = GameConfig::Data();
        Engine::AdSettings& settings = Engine::Ads::Settings();
        settings.loadSeconds = config.adLoadSeconds;
        settings.videoSeconds = config.adVideoSeconds;
        // Joined with "or", so a failure switch already set in the engine settings stays on even
        // if the configuration says false.
        settings.failToLoad = settings.failToLoad || config.adFailToLoad;
        Engine::Ads::Configure(config.adAppId);
        rewardedId = config.adRewardedPlacementId;
        interstitialId = config.adInterstitialPlacementId;
    }
    // The ad callbacks hold this weak token and test it before touching members, because an ad
    // event may arrive after the component is gone.
    const std::weak_ptr<void> alive = lifeToken();

    rewarded = std::make_unique<Engine::RewardedAd>(rewardedId);
    rewarded->OnAdLoaded.AddListener([] { Engine::Log::Info("OnRewardedAdLoaded"); });
    rewarded->OnUserEarnedReward.AddListener([this, alive] {
        if (!alive.expired()) OnRewardedAd();
    });
    rewarded->OnAdClosed.AddListener([this, alive] {
        Engine::Log::Info("OnRewardedAdClosed");
        // Loads the next video as soon as one closes, so a later ShowVideo can find it ready.
        if (!alive.expired()) rewarded->Load();
    });
    rewarded->Load();

    interstitial = std::make_unique<Engine::InterstitialAd>(interstitialId);
    interstitial->OnAdLoaded.AddListener([] { Engine::Log::Info("InterstitialOnOnAdLoaded"); });
    interstitial->OnAdClosed.AddListener([] {
        // The lambda captures nothing on purpose: its closure is a temporary, and a coroutine that
        // used captures after suspending would read a destroyed object. It needs no life check
        // either, as it touches no member.
        Engine::Spawn(
            []() -> Engine::Task<void> {
                co_await LeaveGameAndOpenMenu();
                Engine::Log::Info("InterstitialOnOnAdClosed");
            }(),
            "InterstitialOnOnAdClosed");
    });
    interstitial->OnAdShown.AddListener([] { Engine::Log::Error("show this and go to menu"); });
    interstitial->Load();
    Engine::Log::Info("config");
}

// Shows the video at once if it is loaded; otherwise starts a load and leaves the showing to
// RetryVideo. The caller's name must be stored first, because both the retry and the reward read
// it from _from.
void AdsSystem::ShowVideo(const std::string& from) {
    _from = from;
    try {
        if (!rewarded) throw Engine::AdError("the rewarded video was not made");
        if (rewarded->IsLoaded()) {
            rewarded->Show();
            return;
        }
        rewarded->Load();
        RetryVideo(1);
    } catch (const std::exception& e) {
        // Reached when an ad call throws, not when the video is merely unloaded. The chances come
        // back here whatever the value of from, and no heart is added.
        Engine::Log::Warning(std::string("[AdsSystem.ShowVideo] ") + e.what());
        ChancesBack();
        Feedback::PlaySound(Models::GameSounds::achivement);
    }
}

// Checks at most twice. With RetrySeconds at 2, attempt 1 looks after about 2 seconds and attempt
// 2 after about 4; if the video is still not loaded then, the request ends without a reward.
void AdsSystem::RetryVideo(int attempt) {
    Invoke(static_cast<float>(RetrySeconds), [this, attempt] {
        if (rewarded->IsLoaded())
            ShowVideo(_from);
        else if (attempt < 2)
            RetryVideo(attempt + 1);
    });
}

void AdsSystem::OnRewardedAd() { Engine::Spawn(OnRewardedAdAsync(), "OnRewardedAd"); }

Engine::Task<void> AdsSystem::OnRewardedAdAsync() {
    // Copied before the first co_await, since another ShowVideo could change _from while the
    // reconnection is pending.
    const std::string from = _from;
    // The realtime connection may have dropped while the video played.
    if (Reconnect) co_await Reconnect();
    if (from == "slot") {
        ChancesBack();
        Feedback::PlaySound(Models::GameSounds::achivement);
    } else if (from == "heart") {
        // The heart is awaited first, so the chances and the sound follow only once AddHeart has
        // finished without throwing.
        co_await HeartSystem::AddHeart(1, true);
        ChancesBack();
        Feedback::PlaySound(Models::GameSounds::achivement);
    }
}

// Shows the interstitial if it is loaded, or loads it and waits through RetryBanner. The move to
// the menu then hangs on the ad's closed event, so this method does not start it after a
// successful Show.
void AdsSystem::ShowBanner() {
    if (InEditor) {
        Engine::Spawn(LeaveGameAndOpenMenu(), "ShowBanner");
        return;
    }
    try {
        if (!interstitial) throw Engine::AdError("the interstitial was not made");
        if (interstitial->IsLoaded()) {
            interstitial->Show();
            return;
        }
        interstitial->Load();
        RetryBanner(1);
    } catch (const std::exception& e) {
        Engine::Log::Warning(std::string("[AdsSystem.ShowBanner] ") + e.what());
        Engine::Spawn(LeaveGameAndOpenMenu(), "ShowBanner");
    }
}

// Same timing as RetryVideo, about 2 and 4 seconds, but the second miss opens the menu instead of
// just stopping.
void AdsSystem::RetryBanner(int attempt) {
    Invoke(static_cast<float>(RetrySeconds), [this, attempt] {
        if (interstitial->IsLoaded())
            ShowBanner();
        else if (attempt < 2)
            RetryBanner(attempt + 1);
        // Without an advertisement the player still gets to the menu.
        else
            Engine::Spawn(LeaveGameAndOpenMenu(), "ShowBanner");
    });
}

}  // namespace Brenvo::Controllers
