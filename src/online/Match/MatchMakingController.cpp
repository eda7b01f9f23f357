/*
 * Fills the matchmaking screen from several coroutines started side by side, so counts, profile
 * and connection arrive in no fixed order. The queue methods share JoinQueue, which needs an open
 * stream before it asks for a match and locks the mode buttons once the request is in. Play
 * against the computer needs no stream: PlayWithAI draws an index, AiDuelIntent turns it into
 * scene parameters, and the game scene is loaded with them.
 */
#include "online/Match/MatchMakingController.h"

#include <stdexcept>

#include "api/ApiRequests/UserApiRequests.h"
#include "campaign/Campaign/LevelIntent.h"
#include "campaign/HeartSystem.h"
#include "core/Duel/DuelRandom.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/Ui.h"
#include "online/Network/NetworkController.h"
#include "online/OnlineFeedback.h"
#include "profile/AvatarManager.h"
#include "scenedata/SceneDataHolder.h"
#include "settings/EncyptionPrefs.h"
#include "ui/Feedback.h"

namespace Brenvo::Network {

MatchMakingController* MatchMakingController::Instance = nullptr;

void MatchMakingController::Awake() {
    Instance = this;
    _networkController = NetworkController::Instance;
}

void MatchMakingController::Start() {
    Instance = this;
    // Awake may have run before the network controller set its Instance, so an empty pointer is
    // looked up once more here.
    if (!_networkController) _networkController = NetworkController::Instance;
    Engine::Spawn(*this, FillCounts(), "MatchMakingController.WinLose");
    if (backBtn) {
        backBtn->onClick.RemoveAllListeners();
        // The token is checked before `this` is touched, because the button may still hold the
        // listener after this component is gone.
        backBtn->onClick.AddListener([this, alive = lifeToken()] {
            if (!alive.expired()) Engine::Spawn(Back(), "MatchMakingController.Back");
        });
    }
    Engine::Spawn(*this, FillProfile(), "MatchMakingController.Profile");
    // A stream lost for good (a duel given up after a long cut) comes back when the player opens this.
    if (_networkController)
        Engine::Spawn(
            *this,
            [](NetworkController* network) -> Engine::Task<void> {
                // The controller comes in as a parameter because a coroutine keeps its parameters
                // in its own frame. A capture would live in the temporary lambda, which is
                // destroyed at the end of the statement while the coroutine may still be waiting.
                co_await network->EnsureConnected();
            }(_networkController),
            "MatchMakingController.Connect");
}

void MatchMakingController::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}

Engine::Task<void> MatchMakingController::FillCounts() {
    const auto [wins, losses] = co_await ApiRequests::UserApiRequests::GetWinAndLoseCount();
    if (winLabelCount) winLabelCount->text = std::to_string(wins);
    if (loseLabelCount) loseLabelCount->text = std::to_string(losses);
}

Engine::Task<void> MatchMakingController::FillProfile() {
    const auto me = co_await ApiRequests::UserApiRequests::GetUserInfo(false);
    if (!me) co_return;
    if (meUsername) meUsername->text = me->UserName;
    if (Rank) Rank->text = std::to_string(me->UserLevel);
    // Name and level are already set by now, so they need not wait for the hearts request.
    const int hearts = co_await Controllers::HeartSystem::GetCurrentHearts();
    if (heartCount) heartCount->text = std::to_string(hearts);
    if (AvatarImg) {
        AvatarImg->sprite = Controllers::AvatarManager::Instance
                                ? Controllers::AvatarManager::Instance->ReturnAvatar(me->Avatar)
                                : me->Avatar;
        AvatarImg->SetNativeSize();
    }
    // Reached only with a loaded profile, so a failed request does not overwrite the stored
    // avatar.
    Library::EncyptionPrefs::SetEncryptedData("MeProfile", me->Avatar);
}

Engine::Task<void> MatchMakingController::Back() {
    // Leaving the queue is awaited before the scene changes, so the request has finished before
    // this screen is unloaded.
    if (_networkController) co_await _networkController->RemoveFromQueue();
    Engine::Runtime::Current().LoadSceneAsync("MainScene");
}

Engine::Task<void> MatchMakingController::JoinQueue(Enums::MatchType type) {
    // Without a controller the && stops before the await and joined is false, which leads to the
    // log line below. The second step runs only on an open stream.
    bool joined = _networkController && co_await _networkController->EnsureConnected();
    if (joined) joined = co_await _networkController->AddToMatchMakingQueue(type);
    if (!joined) {
        Engine::Log::Error("Error in match making request.");
        co_return;
    }
    Feedback::Panel("DetailsPanelOnline Scene.Searching.true");
    // Locked only after the queue request succeeded; the early return above leaves the buttons
    // usable for another try.
    for (Engine::Button* button : onlineModesBtn)
        if (button) button->interactable = false;
    if (_networkController) _networkController->CurrentMatchType = type;
}

void MatchMakingController::GetChannelId(const std::string& channelId) { Online::LoadOnlineDuel(channelId); }

// One index picks everything: i = 2 takes the third chapter, the third level within that chapter
// and the third bot name. A chapter therefore needs more than i levels, or at() throws.
DataHolder::Intent MatchMakingController::AiDuelIntent(size_t i) const {
    const Models::LevelRule& chapter = OfflineLevels.at(i);
    const Models::Level& level = chapter.chapterLevels.at(i);
    const Models::botInfo& bot = botNameList.botNames.at(i);
    DataHolder::Intent intent = Campaign::LevelRulesIntent(chapter, level);
    intent.AddData("botName", bot);
    intent.AddData("needTut", false);
    intent.AddData("canSkip", false);
    return intent;
}

void MatchMakingController::PlayWithAI() {
    if (OfflineLevels.empty()) {
        Engine::Log::Error("[PlayWithAI] the free-play pool is empty");
        return;
    }
    const int count = static_cast<int>(OfflineLevels.size());
    // With five entries the bounds passed are 0 and 4. A drawIndex that is set replaces the random
    // draw and gets the count itself, 5.
    const int i = drawIndex ? drawIndex(count) : Duel::DuelRandom::Range(0, count - 1);
    try {
        // The intent is built as an argument, before the load call begins, so an index out of
        // range only logs and the player stays on this screen.
        DataHolder::SceneDataHolder::LoadSceneAsyncWithIntent("GameScene",
                                                              AiDuelIntent(static_cast<size_t>(i)));
    } catch (const std::out_of_range&) {
        Engine::Log::Error("[PlayWithAI] the free-play pool has no level and bot " + std::to_string(i));
    }
}

}  // namespace Brenvo::Network
