#pragma once
// The menus' scene router: plain scene changes with the button sound, the campaign entry, the online
// entry (three won levels and a heart) and the "more hearts" button.

#include <functional>
#include <string>

#include "engine/Object.h"
#include "engine/Task.h"

namespace Brenvo::Controllers {

class SceneController : public Engine::Component {
public:
    void LoadScene(const std::string& name);
    void OpenOffline();
    void LoadOnline();
    Engine::Task<void> LoadOnlineAsync();
    void ShowAds();
    Engine::Task<void> ShowAdsAsync();

    // What "more hearts" runs when the player may have one: the advertisement reward. Installed by the
    // rewards screens' set-up; absent, the press is only logged.
    static inline std::function<void()> RewardedAdHandler;

private:
    bool busy_ = false;  // an online entry or a heart question is being answered
};

}  // namespace Brenvo::Controllers
