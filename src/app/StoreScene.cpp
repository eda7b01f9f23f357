/*
 * Sets up the store scene, and offers the slot machine and the advertisement system to other
 * scenes. The store's set-up brings in the shared services, then gives each page its component,
 * filled from StoreCatalogue, and last binds the tabs, which show one page and hide the rest.
 * Rewarded videos go through AdsSystem::instance, which is looked up at each press. AddAdsSystem
 * also installs static hooks, through which the advertisement system reaches the network
 * controller when there is one.
 */
#include "app/StoreScene.h"

#include "app/SceneController.h"
#include "app/ShellScenes.h"
#include "campaign/Campaign/HeartStorePanel.h"
#include "campaign/HeartStoreSystem.h"
#include "campaign/HeartSystem.h"
#include "engine/Log.h"
#include "engine/RectTransform.h"
#include "engine/Runtime.h"
#include "engine/Template.h"
#include "engine/Ui.h"
#include "online/Network/NetworkController.h"
#include "rewards/Ads/AdsSystem.h"
#include "rewards/AvatarShop/AvatarCardHandler.h"
#include "rewards/AvatarShop/AvatarController.h"
#include "rewards/Slot/SlotMachineManager.h"
#include "rewards/Stickers/StickerController.h"
#include "rewards/Stickers/StickerManager.h"
#include "rewards/Store/StoreCatalogue.h"
#include "rewards/Store/StorePurchase.h"
#include "ui/AnimatorController.h"
#include "ui/FeedbackServices.h"
#include "ui/SmallComponents.h"

namespace Brenvo::App {

namespace {

using namespace Controllers;

// The path must name an object with a Button. Listeners add up, so each button should be bound
// once.
void OnClick(Engine::Scene& scene, std::string_view path, std::function<void()> action) {
    scene.Get<Engine::Button>(path)->onClick.AddListener(std::move(action));
}

// The two tables are parallel: kTabs[i] opens kPages[i], so index 2 pairs "StickersTab" with
// "StickerPage". A new page needs an entry at the same index in both.
constexpr const char* kPages[] = {"HintPage", "AvatarPage", "StickerPage", "MyStickerPage"};
constexpr const char* kTabs[] = {"HintsTab", "AvatarsTab", "StickersTab", "MyStickersTab"};

// The open page's tab stands out.
void MarkTab(const std::vector<Engine::Image*>& tabs, size_t open) {
    // Every tab is coloured on each call, so no earlier mark is left: with open = 1, tab 1 gets
    // the orange and tabs 0, 2 and 3 the grey-blue.
    for (size_t t = 0; t < tabs.size(); ++t)
        tabs[t]->color =
            t == open ? Engine::Color{0.957f, 0.635f, 0.212f, 1} : Engine::Color{0.424f, 0.478f, 0.6f, 1};
}

void SetUpStoreScene(Engine::Scene& scene) {
    // Both calls come before the scene's own components are added, so the services are in place
    // when those components begin to work.
    AddFeedbackServices();
    EnsureRunServices();
    Engine::Object* canvas = scene.Get("Canvas");
    canvas->AddComponent<MenuSoundManager>();
    canvas->AddComponent<HeartSystem>();
    auto* router = canvas->AddComponent<SceneController>();
    AddAdsSystem(*canvas);
    OnClick(scene, "Canvas/TopBar/BackBtn", [router] { router->LoadScene("MainScene"); });

    // The hint store panel, with the store's coin text in the top bar.
    Engine::Object* hints =
        Engine::Runtime::Current().Instantiate(*Engine::Template::Shared(Campaign::HeartStorePanelTemplate),
                                               scene.Get("Canvas/HintPage/HintHolder"));
    // Anchors are fractions of the holder, so the panel follows its size: they span 0.90 of the
    // width and 0.96 of the height, centred.
    hints->rect()->anchorMin = {0.05f, 0.02f};
    hints->rect()->anchorMax = {0.95f, 0.98f};
    // The coin display is moved only when the panel has a HeartStoreSystem; otherwise the panel
    // keeps its own.
    if (auto* store = hints->GetComponent<HeartStoreSystem>()) {
        store->CoinText = scene.Get<Engine::Text>("Canvas/TopBar/CoinBox/CoinText");
        // The store now has the top bar's text as its CoinText, so the panel's own text and icon
        // would be a second, idle display.
        for (const char* own : {"CoinText", "CoinIcon"})
            if (Engine::Object* o = hints->Find(own)) o->SetActive(false);
    }
    OnClick(scene, "Canvas/HintPage/VideoHeartCard/VideoHeartBtn", [] {
        if (AdsSystem::instance) AdsSystem::instance->ShowVideo("heart");
    });

    // The component sits on the page object, not on the canvas, so its start depends on that page
    // being shown. Its template, holder and data must therefore be filled here, before that
    // happens.
    auto* avatars = scene.Get("Canvas/AvatarPage")->AddComponent<AvatarController>();
    avatars->cardTemplate = scene.GetTemplate("AvatarCard");
    avatars->avatarHolder = scene.Get("Canvas/AvatarPage/AvatarScroll/AvatarHolder");
    avatars->allAvatars = Models::StoreCatalogue::Avatars();

    auto* stickers = scene.Get("Canvas/StickerPage")->AddComponent<StickerController>();
    stickers->cardTemplate = scene.GetTemplate("StickerCard");
    stickers->holder = scene.Get("Canvas/StickerPage/StickerScroll/StickerHolder");
    stickers->Stickers = Models::StoreCatalogue::StickerPacks();

    auto* mine = scene.Get("Canvas/MyStickerPage")->AddComponent<StickerFetcher>();
    mine->holder = scene.Get("Canvas/MyStickerPage/MyStickerHolder");
    mine->noStickerText = scene.Get("Canvas/MyStickerPage/NoStickerText");
    mine->stickers = Models::StoreCatalogue::Stickers();
    mine->allStickerData = Models::StoreCatalogue::AllStickers();

    // A page's components start when it is first shown.
    std::vector<Engine::Object*> pages;
    for (const char* page : kPages) pages.push_back(scene.Get(std::string("Canvas/") + page));
    std::vector<Engine::Image*> tabs;
    for (const char* tab : kTabs) tabs.push_back(scene.Get<Engine::Image>(std::string("Canvas/Tabs/") + tab));
    // Only the mark is set here, not the pages' visibility, so the layout has to begin with
    // "HintPage" as the shown page.
    MarkTab(tabs, 0);
    for (size_t i = 0; i < pages.size(); ++i) {
        // Both vectors are captured by value because the locals end with this function while the
        // listeners live on. With i = 2, page 2 is activated and pages 0, 1 and 3 are hidden.
        OnClick(scene, std::string("Canvas/Tabs/") + kTabs[i], [pages, tabs, i] {
            for (size_t p = 0; p < pages.size(); ++p) pages[p]->SetActive(p == i);
            MarkTab(tabs, i);
        });
    }
}

// With no network controller the task ends at once, so the advertisement system can await it in
// scenes that have no connection.
Engine::Task<void> ReconnectIfConnected() {
    if (Network::NetworkController::Instance) co_await Network::NetworkController::Instance->Reconnect();
}

// The same rule holds for leaving: no controller means no game to leave, and the task simply
// completes.
Engine::Task<void> LeaveIfConnected() {
    if (Network::NetworkController::Instance) co_await Network::NetworkController::Instance->LeaveGame();
}

}  // namespace

// The hooks are static, so calling this from several scenes just installs the same functions
// again. RecordPaid is spawned on each call, so pending purchases are taken up whenever a scene
// adds the system.
void AddAdsSystem(Engine::Object& host) {
    host.AddComponent<AdsSystem>();
    AdsSystem::Reconnect = ReconnectIfConnected;
    AdsSystem::LeaveGame = LeaveIfConnected;
    // "More hearts" plays the rewarded video; its reward comes only when the video was watched.
    SceneController::RewardedAdHandler = [] {
        // The handler is static and can outlast the scene's component, so it asks for the current
        // instance instead of capturing a pointer.
        if (AdsSystem::instance) AdsSystem::instance->ShowVideo("heart");
    };
    // Items paid for on an earlier run whose write did not go through.
    Engine::Spawn([]() -> Engine::Task<void> { co_await StorePurchase::RecordPaid(); }(),
                  "StorePurchase.RecordPaid");
}

void SetUpSlotMachine(Engine::Scene& scene) {
    const std::string p = "Canvas/SlotMachinePanel/Panel/";
    Engine::Object* root = scene.Get("Canvas/SlotMachinePanel");
    auto* slot = root->AddComponent<SlotMachineManager>();
    slot->BoomBtn = scene.Get<Engine::Button>(p + "BoomBtn");
    slot->ChanceText = scene.Get<Engine::Text>(p + "ChanceBox/ChanceText");
    slot->TImerText = scene.Get<Engine::Text>(p + "TimerBox/TimerText");
    slot->threeChanceBtn = scene.Get(p + "ThreeChanceBtn");
    slot->prizeText = scene.Get<Engine::Text>(p + "PrizeText");
    slot->handle = scene.Get(p + "Handle");
    const Models::SlotData& data = Models::StoreCatalogue::Slot();
    slot->threeSetReward = data.threeSetReward;
    slot->pairReward = data.pairReward;
    // Reel i takes its symbols from data.reels[i], and the columns enter slot->rows in that order.
    // For i = 1 the strip is found at "Canvas/SlotMachinePanel/Panel/Machine/ReelWindow1/Reel".
    for (int i = 0; i < 3; ++i) {
        Engine::Object* strip = scene.Get(p + "Machine/ReelWindow" + std::to_string(i) + "/Reel");
        auto* column = strip->AddComponent<SlotColumn>();
        column->rect = strip;
        column->Emojis = data.reels[i];
        slot->rows.push_back(column);
    }
    Engine::Object* boom = scene.Get(p + "BoomBtn");
    OnClick(scene, p + "BoomBtn", [slot, boom] { slot->Boom(boom); });
    OnClick(scene, p + "ThreeChanceBtn", [slot] { slot->SHowAds(); });
    // Makes a click action from a panel command. Only the pointer is captured, not the characters,
    // so the argument must be a string literal or other text that lives as long as the button.
    auto command = [](const char* c) {
        return [c] {
            if (AnimatorController::Instance) AnimatorController::Instance->SetBool(c);
        };
    };
    OnClick(scene, "Canvas/SlotBtn", command("SlotMachinePanel.Show.true"));
    OnClick(scene, p + "SlotCloseBtn", command("SlotMachinePanel.Show.false"));
}

// The card names must equal those that SetUpStoreScene passes to GetTemplate, since the set-up is
// found by name.
void RegisterStoreScene() {
    Engine::Runtime::RegisterScene("StoreScene", SetUpStoreScene);
    Engine::Template::RegisterSetup("AvatarCard", [](Engine::Object& o) { AvatarCardHandler::AttachTo(o); });
    Engine::Template::RegisterSetup("StickerCard", [](Engine::Object& o) { StickerManager::AttachTo(o); });
}

}  // namespace Brenvo::App
