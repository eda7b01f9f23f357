/*
 * Routes the menu buttons to their scenes. Plain changes load at once, while the online entry and
 * the "more hearts" button first ask the progress services in a task. Both tasks share one busy
 * flag, so while one waits for its answer a press on either button is dropped. Failures end as a
 * warning in the log.
 */
#include "app/SceneController.h"

#include "campaign/HeartSystem.h"
#include "campaign/OfflineController.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "scenedata/SceneDataHolder.h"
#include "ui/Feedback.h"

namespace Brenvo::Controllers {

namespace {

// Clears the busy flag when the handler ends, however it ends, unless the component went first.
// Clears the busy flag when the work ends, also when it is dropped because the controller is gone.
struct BusyGuard {
    // The flag lies inside the component, so it may be written only while this token lives;
    // afterwards the pointer dangles.
    std::weak_ptr<void> life;
    bool* flag;
    ~BusyGuard() {
        if (!life.expired()) *flag = false;
    }
};

}  // namespace

void SceneController::LoadScene(const std::string& name) {
    Feedback::PlayButtonSound();
    Engine::Runtime::Current().LoadSceneAsync(name);
}

// The intent carries canOpenChapter = false to the offline scene along with the change.
void SceneController::OpenOffline() {
    DataHolder::Intent intent;
    intent.AddData("canOpenChapter", false);
    Feedback::PlayButtonSound();
    DataHolder::SceneDataHolder::LoadSceneAsyncWithIntent("OfflineScene", intent);
}

void SceneController::LoadOnline() {
    if (busy_) return;
    Engine::Spawn(*this, LoadOnlineAsync(), "SceneController.LoadOnline");
}

// The busy check is in LoadOnline, so buttons go through that and not straight to this task.
Engine::Task<void> SceneController::LoadOnlineAsync() {
    busy_ = true;
    BusyGuard guard{lifeToken(), &busy_};
    try {
        // Thrown to reach the catch below: a missing service is logged and the player sees no box.
        if (!OfflineController::Instance || !HeartSystem::Instance)
            throw std::runtime_error("progress services are missing");
        const bool canPlay = co_await OfflineController::Instance->CanPlayOnline();
        if (!canPlay) {
            Feedback::SingleBox("شما باید سه مرحله بازی آفلاین را تمام کرده باشید");
            co_return;
        }
        // Looked up again because the heart system may have gone during the wait above.
        if (!HeartSystem::Instance) co_return;
        const bool hasHeart = co_await HeartSystem::Instance->HaveHurt();
        if (hasHeart) {
            Feedback::PlayButtonSound();
            Engine::Runtime::Current().LoadSceneAsync("OnlineScene");
        } else {
            Feedback::Notify("قلب کافی برای بازی ندارید", 3, Enums::NotifColor::Error);
        }
    } catch (const std::exception& e) {
        Engine::Log::Warning(std::string("[SceneController.LoadOnline] ") + e.what());
    }
}

void SceneController::ShowAds() {
    if (busy_) return;
    Engine::Spawn(*this, ShowAdsAsync(), "SceneController.ShowAds");
}

Engine::Task<void> SceneController::ShowAdsAsync() {
    busy_ = true;
    BusyGuard guard{lifeToken(), &busy_};
    try {
        if (!HeartSystem::Instance) throw std::runtime_error("no heart system");
        const int hearts = co_await HeartSystem::Instance->GetCurrentHearts();
        // Five hearts or more end here with a box; with four the press goes on to the
        // advertisement.
        if (hearts > 4) {
            Feedback::SingleBox("شما قلب کافی دارید");
            co_return;
        }
        if (RewardedAdHandler) RewardedAdHandler();
        Engine::Log::Info("in editor");
    } catch (const std::exception& e) {
        Engine::Log::Warning(std::string("[SceneController.ShowAds] ") + e.what());
    }
}

}  // namespace Brenvo::Controllers
