#include "app/SceneController.h"

#include "app/ShellFeedback.h"
#include "campaign/HeartSystem.h"
#include "campaign/OfflineController.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "scenedata/SceneDataHolder.h"

namespace Brenvo::Controllers {

namespace {

// Clears the busy flag when the handler ends, however it ends, unless the component went first.
struct BusyGuard {
    std::weak_ptr<int> life;
    bool* flag;
    ~BusyGuard() {
        if (!life.expired()) *flag = false;
    }
};

}  // namespace

void SceneController::LoadScene(const std::string& name) {
    Shell::PlayButtonSound();
    Engine::Runtime::Current().LoadSceneAsync(name);
}

void SceneController::OpenOffline() {
    DataHolder::Intent intent;
    intent.AddData("canOpenChapter", false);
    Shell::PlayButtonSound();
    DataHolder::SceneDataHolder::LoadSceneAsyncWithIntent("OfflineScene", intent);
}

void SceneController::LoadOnline() {
    if (busy_) return;
    Engine::Spawn(LoadOnlineAsync(), "SceneController.LoadOnline");
}

Engine::Task<void> SceneController::LoadOnlineAsync() {
    busy_ = true;
    BusyGuard guard{life_, &busy_};
    std::weak_ptr<int> alive = life_;
    try {
        if (!OfflineController::Instance || !HeartSystem::Instance) throw std::runtime_error("progress services are missing");
        const bool canPlay = co_await OfflineController::Instance->CanPlayOnline();
        if (alive.expired()) co_return;
        if (!canPlay) {
            Shell::SingleBox("شما باید سه مرحله بازی آفلاین را تمام کرده باشید");
            co_return;
        }
        if (!HeartSystem::Instance) co_return;
        const bool hasHeart = co_await HeartSystem::Instance->HaveHurt();
        if (alive.expired()) co_return;
        if (hasHeart) {
            Shell::PlayButtonSound();
            Engine::Runtime::Current().LoadSceneAsync("OnlineScene");
        } else {
            Shell::Notify("قلب کافی برای بازی ندارید", 3, Enums::NotifColor::Error);
        }
    } catch (const std::exception& e) {
        Engine::Log::Warning(std::string("[SceneController.LoadOnline] ") + e.what());
    }
}

void SceneController::ShowAds() {
    if (busy_) return;
    Engine::Spawn(ShowAdsAsync(), "SceneController.ShowAds");
}

Engine::Task<void> SceneController::ShowAdsAsync() {
    busy_ = true;
    BusyGuard guard{life_, &busy_};
    std::weak_ptr<int> alive = life_;
    try {
        if (!HeartSystem::Instance) throw std::runtime_error("no heart system");
        const int hearts = co_await HeartSystem::Instance->GetCurrentHearts();
        if (alive.expired()) co_return;
        if (hearts > 4) {
            Shell::SingleBox("شما قلب کافی دارید");
            co_return;
        }
        if (RewardedAdHandler) RewardedAdHandler();
        Engine::Log::Info("in editor");
    } catch (const std::exception& e) {
        Engine::Log::Warning(std::string("[SceneController.ShowAds] ") + e.what());
    }
}

}  // namespace Brenvo::Controllers
