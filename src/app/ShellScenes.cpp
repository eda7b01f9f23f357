/*
 * Turns three laid-out scenes into working ones. Each set-up first makes sure that the feedback
 * and run-long services exist, then adds components to the canvas, fills their fields by object
 * path and connects buttons to them. The button listeners hold plain pointers to components of the
 * same scene, while whatever must outlast a scene hangs on persistent objects that
 * EnsureRunServices finds by name or creates. RegisterShellScenes hands the set-ups to the runtime
 * under the scene names that loading calls use.
 */
#include "app/ShellScenes.h"

#include <vector>

#include "api/GameConfig.h"
#include "app/BackBtnController.h"
#include "app/CloseAppController.h"
#include "app/GameDataLoader.h"
#include "app/OnlineScenes.h"
#include "app/RatingScenes.h"
#include "app/SceneController.h"
#include "app/SocialScenes.h"
#include "app/StoreScene.h"
#include "app/UIManager.h"
#include "app/UserAccountPanelController.h"
#include "campaign/Campaign/CampaignData.h"
#include "campaign/Campaign/HeartStorePanel.h"
#include "campaign/Campaign/LevelBuilder.h"
#include "campaign/Campaign/chapterLevelCard.h"
#include "campaign/CoinController.h"
#include "campaign/HeartSystem.h"
#include "campaign/OfflineController.h"
#include "engine/Log.h"
#include "engine/RectTransform.h"
#include "engine/Runtime.h"
#include "engine/Template.h"
#include "engine/Ui.h"
#include "profile/AvatarManager.h"
#include "rewards/Slot/SlotMachineManager.h"
#include "ui/AnimatorController.h"
#include "ui/FeedbackServices.h"
#include "ui/SmallComponents.h"

namespace Brenvo::App {

namespace {

using namespace Controllers;

// The persistent object that a sign-up or login destroys, so that "Loading" builds it afresh.
constexpr const char* kRunRoot = "DontDestoryObjects";

// Adds a listener and removes none, so wiring the same path twice would run both actions on one
// press.
void OnClick(Engine::Scene& scene, std::string_view path, std::function<void()> action) {
    scene.Get<Engine::Button>(path)->onClick.AddListener(std::move(action));
}

// Objects marked destroyed can still turn up in the search by name. Skipping them lets
// EnsureRunServices build a replacement instead of holding on to a dying object; null means no
// live one was found.
Engine::Object* FindAny(std::string_view name) {
    for (Engine::Object* o : Engine::Runtime::Current().FindAllByName(name))
        if (!o->IsDestroyed()) return o;
    return nullptr;
}

// Keeps an avatar manager that is already there; otherwise a new one goes on `host` with the
// default pictures.
void EnsureAvatars(Engine::Scene& scene, Engine::Object* host) {
    (void)scene;
    if (AvatarManager::Instance) return;
    host->AddComponent<AvatarManager>()->Avatars = AvatarManager::DefaultAvatars();
}

// Gives the back key one entry for each of four scenes, all leading to "MainScene". A further
// scene that should return to the menu this way needs its name in this list.
BackBtnController* BuildBackKey(Engine::Object* host) {
    auto* back = host->AddComponent<BackBtnController>();
    for (const char* scene : {"OfflineScene", "OnlineScene", "StoreScene", "ChatScene"}) {
        Controllers::BackInfo info;
        info.SceneName = scene;
        info.OnBackEvent.AddListener([] { Engine::Runtime::Current().LoadSceneAsync("MainScene"); });
        back->BackInfo.push_back(std::move(info));
    }
    return back;
}

// --- Loading

void SetUpLoading(Engine::Scene& scene) {
    AddFeedbackServices();
    EnsureRunServices();

    auto* loader = scene.Get("Canvas")->AddComponent<GameDataLoader>();
    loader->progressBar = scene.Get<Engine::Image>("Canvas/ProgressBar/Fill");
    loader->loadingStatusText = scene.Get<Engine::Text>("Canvas/LoadingStatus");
    OnClick(scene, "Canvas/PrivacyPage/Panel/Card/AcceptBtn", [loader] { loader->IKnowIt(); });
    // Without a configuration the version label keeps the text from the layout.
    if (GameConfig::Configured())
        scene.Get<Engine::Text>("Canvas/Version")->text =
            std::to_string(GameConfig::Data().androidBundleVersion);

    const std::string card = "Canvas/SignUp&SingInPage/Panel/Card/";
    auto* panel = scene.Get("Canvas/SignUp&SingInPage")->AddComponent<UserAccountPanelController>();
    panel->Username = scene.Get<Engine::InputField>(card + "Username");
    panel->Password = scene.Get<Engine::InputField>(card + "Password");
    panel->RePassword = scene.Get<Engine::InputField>(card + "RePassword");
    panel->RegisterLoginBtn = scene.Get<Engine::Button>(card + "RegisterLoginBtn");
    panel->RegisterLoginLabel = scene.Get<Engine::Text>(card + "RegisterLoginBtn/Label");
    panel->AvatarImage = scene.Get<Engine::Image>(card + "AvatarImage");
    panel->MaleBtn = scene.Get<Engine::Button>(card + "MaleBtn");
    panel->WomanBtn = scene.Get<Engine::Button>(card + "WomanBtn");
    // The two gender colours are taken from the buttons as laid out. This has to come before
    // IsMale, which repaints the button that is not chosen with the idle colour; read afterwards,
    // that colour would be stored as the gender's own.
    panel->GenderColors = {scene.Get<Engine::Image>(card + "MaleBtn")->color,
                           scene.Get<Engine::Image>(card + "WomanBtn")->color};
    panel->ToLoginBtn = scene.Get<Engine::Button>(card + "ToLoginBtn");
    panel->ToSignUpBtn = scene.Get<Engine::Button>(card + "ToSignUpBtn");
    panel->IsMale(true);

    OnClick(scene, card + "MaleBtn", [panel] { panel->IsMale(true); });
    OnClick(scene, card + "WomanBtn", [panel] { panel->IsMale(false); });
    // Login needs neither the repetition nor the gender; the submit button, hidden while a login is on
    // its way, also comes back with each switch and with each edit.
    Engine::Object* repeat = scene.Get(card + "RePassword");
    // These three objects belong to sign-up alone and are switched together with the repeated
    // password.
    Engine::Object* genders[] = {scene.Get(card + "MaleBtn"), scene.Get(card + "WomanBtn"),
                                 scene.Get(card + "AvatarImage")};
    Engine::Object* submit = scene.Get(card + "RegisterLoginBtn");
    // Login has two fields: the card shortens and its rows close up, so no gap stands where the
    // avatar, the gender and the repetition were. Rows as fractions of the card: y from, y to.
    struct Row {
        // In both vectors x is the lower edge and y the upper edge of a vertical span, not a point
        // on the screen.
        Engine::RectTransform* rect;
        Engine::Vector2 signUp;
        Engine::Vector2 login;
    };
    // The sign-up span is read from the anchors as they stand now, so the rows must be collected
    // before the first switch to login moves them. The login span is passed in.
    auto row = [&](const std::string& path, Engine::Vector2 login) {
        Engine::RectTransform* r = scene.Get(path)->rect();
        return Row{r, {r->anchorMin.y, r->anchorMax.y}, login};
    };
    // The first entry is the card itself, so its numbers are fractions of its parent: 0.22 to 0.78
    // leaves it 56 percent of that height. The two switch buttons share one login span.
    const std::vector<Row> rows = {
        row("Canvas/SignUp&SingInPage/Panel/Card", {0.22f, 0.78f}),
        row(card + "Title", {0.86f, 0.97f}),
        row(card + "Username", {0.66f, 0.78f}),
        row(card + "Password", {0.5f, 0.62f}),
        row(card + "RegisterLoginBtn", {0.28f, 0.42f}),
        row(card + "ToLoginBtn", {0.06f, 0.19f}),
        row(card + "ToSignUpBtn", {0.06f, 0.19f}),
    };
    // Captures by value, because the button listeners keep this closure after the set-up has
    // returned; the object array and the row list are copied into it.
    auto mode = [=](bool login) {
        panel->ChangeToLogIn(login);
        repeat->SetActive(!login);
        for (Engine::Object* g : genders) g->SetActive(!login);
        // Just the vertical anchors move. For login, the "Username" row gets anchorMin.y 0.66 and
        // anchorMax.y 0.78; going back restores the values saved from the layout.
        for (const Row& r : rows) {
            const Engine::Vector2 y = login ? r.login : r.signUp;
            r.rect->anchorMin.y = y.x;
            r.rect->anchorMax.y = y.y;
        }
        submit->SetActive(true);
    };
    // The rows still stand at their sign-up anchors here, so the label, the tab colours and the
    // submit action are enough and `mode` is not needed.
    panel->ChangeToLogIn(false);
    OnClick(scene, card + "ToLoginBtn", [mode] { mode(true); });
    OnClick(scene, card + "ToSignUpBtn", [mode] { mode(false); });
    for (Engine::InputField* field : {panel->Username, panel->Password, panel->RePassword})
        field->onValueChanged.AddListener([submit](const std::string&) { submit->SetActive(true); });
}

// --- MainScene

void SetUpMainScene(Engine::Scene& scene) {
    AddFeedbackServices();
    EnsureRunServices();

    Engine::Object* canvas = scene.Get("Canvas");
    EnsureAvatars(scene, canvas);
    auto* router = canvas->AddComponent<SceneController>();
    auto* ui = canvas->AddComponent<UIManager>();
    canvas->AddComponent<MenuSoundManager>();

    auto* hearts = canvas->AddComponent<HeartSystem>();
    hearts->heartText = scene.Get<Engine::Text>("Canvas/TopBar/HeartBox/HeartText");

    auto* quit = canvas->AddComponent<CloseAppController>();
    quit->closePanel = scene.Get("Canvas/ClosePanel");

    // The same class drives the sign-up form in "Loading". Here it gets the profile, coin and
    // suggestion fields, and its form fields stay unset, which its methods check for before use.
    auto* account = canvas->AddComponent<UserAccountPanelController>();
    const std::string profile = "Canvas/ProfilePanel/Panel/Card/";
    account->inMenuAvatar = scene.Get<Engine::Image>("Canvas/TopBar/ProfileBtn/Avatar");
    account->coinText = scene.Get<Engine::Text>("Canvas/TopBar/CoinBox/CoinText");
    account->ProfileUsername = scene.Get<Engine::Text>(profile + "ProfileUsername");
    account->ProfileRankText = scene.Get<Engine::Text>(profile + "ProfileRankText");
    account->ProfileCoinText = scene.Get<Engine::Text>(profile + "ProfileCoinText");
    account->ProfileHeartText = scene.Get<Engine::Text>(profile + "ProfileHeartText");
    account->ProfileAvatar = scene.Get<Engine::Image>(profile + "ProfileAvatar");
    auto* suggestion = scene.Get<Engine::InputField>("Canvas/SuggestPanel/Card/SuggestInput");
    account->suggestInput = suggestion;
    auto* newName = scene.Get<Engine::InputField>(profile + "NewUsername");

    OnClick(scene, "Canvas/OfflineBtn", [router] { router->OpenOffline(); });
    OnClick(scene, "Canvas/OnlineBtn", [router] { router->LoadOnline(); });
    OnClick(scene, "Canvas/StoreBtn", [account] { account->LoadStore(); });
    OnClick(scene, "Canvas/ChatBtn", [account] { account->LoadChat(); });
    OnClick(scene, "Canvas/TopBar/MoreHeartsBtn", [router] { router->ShowAds(); });
    OnClick(scene, "Canvas/TopBar/ProfileBtn", [account] { account->LoadProfile(); });
    // The field is read when the button is pressed, so the name sent is the one typed by then, not
    // the one present at set-up.
    OnClick(scene, profile + "EditUsernameBtn",
            [account, newName] { account->EditUsername(newName->text()); });
    AttachPlayerRecord(scene);
    // The animator instance is looked up at the press and may be missing, in which case the button
    // does nothing.
    OnClick(scene, profile + "ProfileCloseBtn", [] {
        if (auto* animators = AnimatorController::Instance)
            animators->SetBool("ProfilePanel.ProfilePage.false");
    });
    OnClick(scene, "Canvas/BottomBar/SocialBtn", [account] { account->VisitSocialMedia(); });

    Engine::Object* suggestPanel = scene.Get("Canvas/SuggestPanel");
    OnClick(scene, "Canvas/BottomBar/SuggestBtn", [ui, suggestPanel] { ui->OpenPanel(suggestPanel); });
    OnClick(scene, "Canvas/SuggestPanel/Card/SuggestCloseBtn",
            [ui, suggestPanel] { ui->ClosePanel(suggestPanel); });
    OnClick(scene, "Canvas/SuggestPanel/Card/SendSuggestBtn",
            [account, suggestion] { account->SuggestWord(suggestion->text()); });

    Engine::Object* settings = scene.Get("Canvas/SettingsPanel");
    OnClick(scene, "Canvas/BottomBar/SettingsBtn", [ui, settings] { ui->OpenPanel(settings); });
    OnClick(scene, "Canvas/SettingsPanel/Card/SettingsCloseBtn",
            [ui, settings] { ui->ClosePanel(settings); });
    // Both switches use the same component and differ in the key stored in its name, "music" or
    // "efx".
    for (const auto& [path, key] : {std::pair{"Canvas/SettingsPanel/Card/MusicSwitch", "music"},
                                    std::pair{"Canvas/SettingsPanel/Card/EfxSwitch", "efx"}}) {
        Engine::Object* host = scene.Get(path);
        auto* music = host->AddComponent<MusicController>();
        music->name = key;
        music->onBtn = host->Find("OnBtn");
        music->OffBtn = host->Find("OffBtn");
        // Both buttons of a switch call Toggle, so either one flips the setting whichever of them
        // is showing.
        for (const char* b : {"OnBtn", "OffBtn"})
            host->Find(b)->GetComponent<Engine::Button>()->onClick.AddListener([music] { music->Toggle(); });
    }

    AddAdsSystem(*canvas);
    SetUpSlotMachine(scene);
    // CoinsChanged is static and outlives this scene, whereas `account` is a component of the
    // canvas. The weak pointer to the canvas is therefore tested before `account` is touched; once
    // the canvas is gone the call does nothing. The next visit to the menu replaces the handler.
    SlotMachineManager::CoinsChanged = [account,
                                        alive = std::weak_ptr<Engine::Object>(canvas->weak_from_this())] {
        if (!alive.expired()) Engine::Spawn(account->FetchProfileItems(), "FetchProfileItems");
    };
    AttachMenuSocial(scene);

    OnClick(scene, "Canvas/BottomBar/QuitBtn", [quit] { quit->backBtn(); });
    OnClick(scene, "Canvas/ClosePanel/Card/CloseYesBtn", [quit] { quit->CloseApp(); });
    OnClick(scene, "Canvas/ClosePanel/Card/CloseNoBtn", [quit] { quit->returnBack(); });
}

// --- OfflineScene

void SetUpOfflineScene(Engine::Scene& scene) {
    AddFeedbackServices();
    EnsureRunServices();

    Engine::Object* canvas = scene.Get("Canvas");
    canvas->AddComponent<MenuSoundManager>();
    // The heart text goes to the LevelBuilder in this scene, not to the HeartSystem as on the main
    // menu.
    auto* hearts = canvas->AddComponent<HeartSystem>();
    auto* heartLabel = scene.Get<Engine::Text>("Canvas/TopBar/HeartBox/HeartText");
    (void)hearts;

    auto* builder = canvas->AddComponent<LevelBuilder>();
    builder->chapters = Campaign::CampaignData::Shipped().chapters;
    builder->chapterPanel = scene.Get("Canvas/ChapterPanel");
    builder->levelPanel = scene.Get("Canvas/LevelPanel");
    builder->chapterList = scene.Get("Canvas/ChapterPanel/ChapterScroll/ChapterList");
    builder->levelList = scene.Get("Canvas/LevelPanel/LevelScroll/LevelList");
    // These two names are the ones RegisterShellScenes registers a set-up for, which attaches the
    // chapterLevelCard component. Renaming a template means changing both places.
    builder->chapterCard = scene.GetTemplate("ChapterCard");
    builder->levelCard = scene.GetTemplate("LevelCard");
    builder->BackBtn = scene.Get<Engine::Button>("Canvas/TopBar/BackBtn");
    builder->heartLabel = heartLabel;
    OnClick(scene, "Canvas/HelpBtn", [builder] { builder->EnableHelpPanel(); });
    OnClick(scene, "Canvas/HelpPanel/Panel/Card/HelpCloseBtn", [builder] { builder->DisableHelpPanel(); });
}

}  // namespace

// Finds or creates each persistent part on its own, so a repeated call adds just what is missing.
// The root comes first because the challenge dialog and the "Loading" child are given it as their
// parent object.
void EnsureRunServices() {
    Engine::Runtime& rt = Engine::Runtime::Current();
    Engine::Object* root = FindAny(kRunRoot);
    if (!root) {
        root = rt.CreateObject(kRunRoot);
        rt.DontDestroyOnLoad(root);
        if (!GameConfig::Configured()) root->AddComponent<GameConfig>();
        // The back key is built together with the root and so survives a change of account, which
        // removes the root's "Loading" child but not the root.
        BuildBackKey(root->AddChild("BackKey").get());
    }
    EnsureChallengeDialog(root);
    Engine::Object* services = root->Find("Loading");
    // Tested apart from the root: after a sign-up or login the root is still there but this child
    // has been destroyed, and the progress and coin controllers must be made anew for the new
    // account.
    if (!services || services->IsDestroyed()) {
        services = root->AddChild("Loading").get();
        services->AddComponent<OfflineController>();
        services->AddComponent<CoinController>();
    }
    // The connection probe is an object of its own, outside the root. The account panel destroys
    // it by this exact name, and the next shell scene creates another.
    if (!FindAny("[InternetConnection]")) {
        Engine::Object* probe = rt.CreateObject("[InternetConnection]");
        rt.DontDestroyOnLoad(probe);
        probe->AddComponent<InternetConnection>();
    }
}

void RegisterShellScenes() {
    Engine::Runtime::RegisterScene("Loading", SetUpLoading);
    Engine::Runtime::RegisterScene("MainScene", SetUpMainScene);
    Engine::Runtime::RegisterScene("OfflineScene", SetUpOfflineScene);
    // Chapter and level cards share one set-up, so the component itself has to serve both kinds.
    for (const char* card : {"ChapterCard", "LevelCard"})
        Engine::Template::RegisterSetup(card, [](Engine::Object& o) { chapterLevelCard::AttachTo(o); });
    Campaign::RegisterHeartStorePanel();
}

}  // namespace Brenvo::App
