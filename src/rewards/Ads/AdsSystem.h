#pragma once
// The game's one contact with the advertising service: a rewarded video (all slot chances back, or a
// heart and the chances) and an interstitial shown when the player leaves an online duel for the menu.

#include <functional>
#include <memory>
#include <string>

#include "engine/Object.h"
#include "engine/Task.h"

namespace Engine {
class RewardedAd;
class InterstitialAd;
}  // namespace Engine

namespace Brenvo::Controllers {

class AdsSystem : public Engine::Component {
public:
    static inline AdsSystem* instance = nullptr;

    // The realtime connection's steps, installed by the application (they live above this layer):
    // reconnect after a video, leave the duel before the menu. Absent, they are skipped.
    static inline std::function<Engine::Task<void>()> Reconnect;
    static inline std::function<Engine::Task<void>()> LeaveGame;
    // True when the game runs inside the development editor: ShowBanner then goes to the menu at once.
    static inline bool InEditor = false;

    static constexpr double RetrySeconds = 2.0;

    std::unique_ptr<Engine::RewardedAd> rewarded;
    std::unique_ptr<Engine::InterstitialAd> interstitial;
    std::string _from;

    AdsSystem();
    ~AdsSystem() override;
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    void ShowVideo(const std::string& from);
    void OnRewardedAd();
    Engine::Task<void> OnRewardedAdAsync();
    void ShowBanner();

private:
    void RetryVideo(int attempt);
    void RetryBanner(int attempt);
};

}  // namespace Brenvo::Controllers
