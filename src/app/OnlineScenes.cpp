/*
 * Wires the matchmaking screen and the online half of the duel screen: objects are looked up by
 * path and handed to the controllers that run them. RegisterOnlineScenes only stores the two
 * set-up functions, which do their work later, when a scene is set up. The paths must match the
 * scene's object tree, so renaming an object there means changing it here. EnsureChallengeDialog
 * stands apart, as it works on whatever root the caller passes.
 */
#include "app/OnlineScenes.h"

#include "app/RatingScenes.h"
#include "app/ShellScenes.h"
#include "campaign/Campaign/CampaignData.h"
#include "campaign/HeartSystem.h"
#include "core/Board/GameFlowController.h"
#include "core/Duel/DuelScreen.h"
#include "core/Keyboard/KeyboardController.h"
#include "engine/Runtime.h"
#include "engine/Template.h"
#include "engine/Ui.h"
#include "online/Duel/NetworkGameFlowController.h"
#include "online/Match/GameModeSpliter.h"
#include "online/Match/MatchMakingController.h"
#include "online/Match/MatchRequestController.h"
#include "profile/AvatarManager.h"
#include "rewards/Store/StoreCatalogue.h"
#include "ui/FeedbackServices.h"
#include "ui/SmallComponents.h"

namespace Brenvo::App {

namespace {

using Network::GameModeSpliter;
using Network::MatchMakingController;
using Network::NetworkGameFlowController;

void SetUpOnlineScene(Engine::Scene& scene) {
    Controllers::AddFeedbackServices();
    EnsureRunServices();

    Engine::Object* canvas = scene.Get("Canvas");
    // An avatar manager that already exists is kept; a new one needs its picture list at once,
    // which the default avatars supply.
    if (!Controllers::AvatarManager::Instance)
        canvas->AddComponent<Controllers::AvatarManager>()->Avatars =
            Controllers::AvatarManager::DefaultAvatars();
    canvas->AddComponent<Controllers::MenuSoundManager>();
    canvas->AddComponent<Controllers::HeartSystem>();

    auto* match = canvas->AddComponent<MatchMakingController>();
    // The fields are filled while the scene is still being set up, so they are in place when it
    // wakes.
    match->meUsername = scene.Get<Engine::Text>("Canvas/ProfileCard/MeUsername");
    match->Rank = scene.Get<Engine::Text>("Canvas/ProfileCard/RankBox/RankText");
    match->heartCount = scene.Get<Engine::Text>("Canvas/TopBar/HeartBox/HeartText");
    match->winLabelCount = scene.Get<Engine::Text>("Canvas/StatsCard/WinBox/WinCount");
    match->loseLabelCount = scene.Get<Engine::Text>("Canvas/StatsCard/LoseBox/LoseCount");
    match->AvatarImg = scene.Get<Engine::Image>("Canvas/ProfileCard/AvatarImg");
    match->backBtn = scene.Get<Engine::Button>("Canvas/TopBar/BackBtn");
    auto* quick = scene.Get<Engine::Button>("Canvas/ModesPanel/QuickMatchBtn");
    auto* death = scene.Get<Engine::Button>("Canvas/ModesPanel/DeathMatchBtn");
    // Quick match is entry 0 and death match entry 1.
    match->onlineModesBtn = {quick, death};
    const auto& campaign = Campaign::CampaignData::Shipped();
    match->OfflineLevels = campaign.freePlay;
    match->botNameList = campaign.bots;
    // A click listener cannot await, so the queue request is spawned as work owned by the
    // matchmaking controller. The captured pointer is good for the button's lifetime, as both
    // belong to this scene's canvas. The death match button works the same way.
    quick->onClick.AddListener(
        [match] { Engine::Spawn(*match, match->AddToQuickMatchQueue(), "OnlineScene.QuickMatch"); });
    death->onClick.AddListener(
        [match] { Engine::Spawn(*match, match->AddToDeathMatchQueue(), "OnlineScene.DeathMatch"); });
    AttachLeaderboard(scene);
}

// The online half of "GameScene": the board, keyboard and banner are already set up.
void SetUpOnlineDuel(Engine::Scene& scene) {
    // Both prefixes end in a slash, so object names are appended directly: online +
    // "OnlineLoading" gives "Canvas/GameModeSpliter/OnlineVariant/OnlineLoading".
    const std::string online = "Canvas/GameModeSpliter/OnlineVariant/";
    const std::string cards = "Canvas/WinLosePanel/";
    auto* spliter = scene.Get("Canvas/GameModeSpliter")->AddComponent<GameModeSpliter>();
    spliter->emojiHolder = scene.Get(online + "EmojiPanel/Card/EmojiHolder");
    spliter->emojiButtonTemplate = scene.GetTemplate("EmojiButton");
    spliter->AllSticker = Models::StoreCatalogue::Stickers();

    auto* duel = scene.Get("Canvas/GameModeSpliter/OnlineVariant")->AddComponent<NetworkGameFlowController>();
    // Found on their objects: the components' instances are registered only when the scene wakes.
    duel->gameFlowController = scene.Get("Canvas/MainPanel")->GetComponent<Controllers::GameFlowController>();
    auto* keyboard = scene.Get("Canvas/MainPanel/Keyboard")->GetComponent<Controllers::KeyboardController>();
    // The online duel works with the letter keys the keyboard already holds; without a keyboard
    // component its own list is left as it is.
    if (keyboard) duel->letters = keyboard->letters;
    duel->sendBtn = scene.Get<Engine::Button>("Canvas/MainPanel/EntryBar/SendBtn");
    // Both fields name the same button, so disabling it through one shows through the other.
    duel->sendButton = duel->sendBtn;
    duel->BackBtn = scene.Get<Engine::Button>("Canvas/MainPanel/Banner/CloseBtn");
    duel->timerFill = scene.Get<Engine::Image>("Canvas/MainPanel/WordTimer/Fill Area/Fill");
    duel->loadingPanel = scene.Get(online + "OnlineLoading");
    // Index 0 is the win card and 1 the lose card in all five lists. For i = 1 the rematch button
    // is "Canvas/WinLosePanel/LoseBox/Card/RematchBtn". The accept and reject buttons are
    // appended, so their order depends on this loop running in card order.
    for (size_t i = 0; i < 2; ++i) {
        const std::string card = cards + (i == 0 ? "WinBox" : "LoseBox") + "/Card/";
        duel->rematchBtn[i] = scene.Get<Engine::Button>(card + "RematchBtn");
        duel->homehBtn[i] = scene.Get<Engine::Button>(card + "HomeBtn");
        duel->AddFreindBtn[i] = scene.Get<Engine::Button>(card + "AddFriendBtn");
        duel->acceptRematchBtn.push_back(scene.Get<Engine::Button>(card + "RematchRequest/AcceptRematchBtn"));
        duel->rejectRematchBtn.push_back(scene.Get<Engine::Button>(card + "RematchRequest/RejectRematchBtn"));
    }
    AttachDuelRatings(scene);
    // The offline start cover is not part of the online duel: its own waiting panel stands in.
    if (Engine::Object* cover = scene.Get("Canvas/StartingGame")) cover->SetActive(false);

    Engine::Object* emojis = scene.Get(online + "EmojiPanel");
    // The banner button toggles the panel by its own active flag, so a second press closes it
    // again.
    scene.Get<Engine::Button>("Canvas/MainPanel/Banner/EmoteBtn")->onClick.AddListener([emojis] {
        emojis->SetActive(!emojis->activeSelf());
    });
    for (const char* closer : {"EmojiPanel/Dim", "EmojiPanel/Card/CloseBtn"})
        scene.Get<Engine::Button>(online + closer)->onClick.AddListener([emojis] {
            // The dimmed background and the close button only ever hide the panel, unlike the
            // toggle above.
            emojis->SetActive(false);
        });
}

}  // namespace

// A null root is ignored, and a root that already has a "MatchRequest" object is left unchanged,
// so repeated calls add no second dialog. The name searched for and the name given to the new
// child must stay the same for this to hold.
void EnsureChallengeDialog(Engine::Object* root) {
    if (!root || root->Find("MatchRequest")) return;
    root->AddChild("MatchRequest")->AddComponent<Network::MatchRequestController>();
}

// Must run before either screen is loaded. The duel has no scene name of its own here: its
// function is handed to the duel module, which applies it to "GameScene" for online games.
void RegisterOnlineScenes() {
    Engine::Runtime::RegisterScene("OnlineScene", SetUpOnlineScene);
    Duel::SetOnlineGameSetup(SetUpOnlineDuel);
}

}  // namespace Brenvo::App
