#pragma once
// The advertising service of the platform: rewarded videos and interstitials. Our own stand-in for a
// phone's ad network: an ad "loads" after a configurable delay (or fails to, when the settings say
// so), and showing it puts a full-screen panel over the scene, drawn like any other object. A rewarded
// video counts down and pays only when the countdown ran out; both kinds close with a button.
//
// Every event is raised on the main thread (from the engine loop's timers and the panel's buttons),
// in the order an ad network raises them: loaded (or failed to load); on Show: shown, then for a
// video watched to the end rewarded, then closed.

#include <memory>
#include <stdexcept>
#include <string>

#include "engine/Event.h"

namespace Engine {

class Object;

// Misuse of the service: showing before it was configured or before the ad has loaded.
class AdError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct AdSettings {
    double loadSeconds = 1.0;    // from a load request to "loaded"
    double videoSeconds = 15.0;  // the rewarded video's countdown
    bool failToLoad = false;     // every load fails (no network, no fill)
};

class Ads {
public:
    // Starts the service for an application id; ads made before this cannot load.
    static void Configure(const std::string& applicationId);
    static bool Configured();
    static const std::string& ApplicationId();
    // The settings in force for loads started from now on (tests switch failToLoad here).
    static AdSettings& Settings();
    // Forgets the configuration and restores the default settings.
    static void Reset();
};

// What both kinds share: the placement, the load state and the panel while it is shown.
class AdBase {
public:
    explicit AdBase(std::string placementId);
    virtual ~AdBase();
    AdBase(const AdBase&) = delete;
    AdBase& operator=(const AdBase&) = delete;

    const std::string& placementId() const { return placementId_; }
    Event<> OnAdLoaded;
    Event<const std::string&> OnAdFailedToLoad;
    Event<> OnAdShown;
    Event<> OnAdClosed;

    // Starts a load unless one is running or the ad is loaded already.
    void Load();
    bool IsLoaded() const { return loaded_; }
    bool IsShowing() const;
    // Puts the panel up. Throws AdError when the service is not configured or the ad has not loaded.
    // A shown ad is spent: it has to be loaded again before the next Show.
    void Show();
    // The panel while the ad is shown (null otherwise).
    Object* Panel() const;

protected:
    virtual void BuildPanel(Object& panel) = 0;
    void Close();
    std::shared_ptr<int> life_ = std::make_shared<int>(0);

private:
    std::string placementId_;
    bool loaded_ = false;
    bool loading_ = false;
    std::weak_ptr<Object> panel_;
};

class RewardedAd : public AdBase {
public:
    using AdBase::AdBase;
    Event<> OnUserEarnedReward;
    // Seconds left on the shown video's countdown.
    int SecondsLeft() const { return secondsLeft_; }

    static constexpr const char* CountdownName = "AdCountdown";
    static constexpr const char* CloseButtonName = "AdCloseBtn";

private:
    void BuildPanel(Object& panel) override;
    void Tick(std::weak_ptr<Object> panel);
    int secondsLeft_ = 0;
    bool earned_ = false;
};

class InterstitialAd : public AdBase {
public:
    using AdBase::AdBase;
    static constexpr const char* CloseButtonName = "AdCloseBtn";

private:
    void BuildPanel(Object& panel) override;
};

// "hh : mm : ss" of a count of seconds, each part two digits: countdowns read left to right.
std::string ClockText(int seconds);

}  // namespace Engine
