/*
 * Turns a loaded scene into a duel by adding components to named objects and handing them pointers
 * to each other's parts. SetUpDuelScreen works in a fixed sequence, from the shared systems
 * through banner, board, keyboard and hint button, and some later steps reuse what earlier ones
 * found. The choice between online and offline comes last: offline attaches the computer's duel
 * here, online calls a function stored beforehand by SetOnlineGameSetup. Word cards take a
 * separate route, through set-ups registered with the template engine.
 */
#include "core/Duel/DuelScreen.h"

#include "core/Board/GameFlowController.h"
#include "core/Duel/AIFlowController.h"
#include "core/Duel/SceneParams.h"
#include "core/Hints/HelpController.h"
#include "core/Hints/NewWordController.h"
#include "core/Keyboard/KeyboardController.h"
#include "core/Keyboard/LetterTyper.h"
#include "core/Keyboard/WordCard.h"
#include "engine/Log.h"
#include "engine/RectTransform.h"
#include "engine/Runtime.h"
#include "engine/Sprites.h"
#include "engine/Strings.h"
#include "engine/Template.h"
#include "engine/Ui.h"
#include "profile/AvatarManager.h"
#include "profile/ProfileController.h"
#include "ui/FeedbackServices.h"

namespace Brenvo::Duel {

using namespace Brenvo::Controllers;

namespace {

// The function-local static is built on first use, so a set-up can be stored at any point of
// program start without depending on the initialisation order of globals.
std::function<void(Engine::Scene&)>& OnlineSetup() {
    static std::function<void(Engine::Scene&)> setup;
    return setup;
}

// Both card kinds share this set-up. The results of Find are dereferenced at once, so a template
// must have both children.
void SetUpWordCard(Engine::Object& card) {
    auto* wordCard = card.AddComponent<WordCard>();
    wordCard->Wordtext = card.Find("Word")->GetComponent<Engine::Text>();
    wordCard->PointText = card.Find("Point")->GetComponent<Engine::Text>();
}

constexpr const char* MainPanel = "Canvas/MainPanel";

std::string P(const std::string& relative) { return std::string(MainPanel) + "/" + relative; }

// The height of an object in canvas units, from the anchors and offsets up to the root canvas (1920 high).
float DesignHeight(Engine::Object* o) {
    // Going past the root ends the recursion with the full canvas height.
    if (!o) return 1920;
    Engine::RectTransform* r = o->rect();
    const float parent = DesignHeight(o->parent());
    // The root's own anchors are ignored, and an object without a rectangle passes its parent's
    // height through unchanged.
    if (!r || !o->parent()) return parent;
    // The anchors take a share of the parent and the offsets then adjust it. Under a parent of
    // 1920, anchors 0.25 to 0.75 with offsetMin.y 10 and offsetMax.y -10 give 960 - 10 - 10 = 940.
    return parent * (r->anchorMax.y - r->anchorMin.y) + r->offsetMax.y - r->offsetMin.y;
}

std::vector<LetterTyper*> SetUpKeys(Engine::Scene& scene) {
    std::vector<LetterTyper*> keys;
    Engine::Object* keyboard = scene.Get(P("Keyboard"));
    for (const auto& child : keyboard->children()) {
        auto* button = child->GetComponent<Engine::Button>();
        // The layer key types nothing, so it gets no LetterTyper; its click is wired separately in
        // SetUpDuelScreen. Children without a button are decoration to this loop.
        if (!button || child->name() == "LayerKey") continue;
        auto* key = child->AddComponent<LetterTyper>();
        key->btn = button;
        const std::string& name = child->name();
        if (name == "SpaceKey") {
            key->isSpace = true;
            key->LetterSign = u' ';
        } else if (name == "BackspaceKey") {
            // No letter: the key takes part in letter-choice mode, where it does nothing.
            key->isBackspace = true;
            key->LetterSign = u'\0';
        } else {
            // A letter key is named "Key_" followed by its letter.
            const std::u16string letter = Engine::Utf8ToUtf16(name.substr(name.find('_') + 1));
            // The size counts UTF-16 units, so an empty rest, two letters or a character outside
            // the basic plane stops the set-up here instead of leaving a key that types the wrong
            // thing.
            if (letter.size() != 1)
                throw Engine::SceneError("GameScene: key \"" + name + "\" has no single letter");
            key->LetterSign = letter[0];
            if (child->tag() == "SecondLayerKey") key->layer = 1;
        }
        key->NewLetterSign = key->LetterSign;
        keys.push_back(key);
    }
    return keys;
}

}  // namespace

// The caller must pass a scene that has the expected object names. Everything before the online
// check is common to both variants, so a change there affects both.
void SetUpDuelScreen(Engine::Scene& scene, const std::function<void(Engine::Object& systems)>& addSystems) {
    AddFeedbackServices();

    Engine::Object* systems = scene.Get("GameSystems");
    auto* avatars = systems->AddComponent<AvatarManager>();
    avatars->Avatars = AvatarManager::DefaultAvatars();
    systems->AddComponent<NewWordController>();
    if (addSystems) addSystems(*systems);

    auto* profile = systems->AddComponent<ProfileController>();
    // These are lists with a single entry each; the board below takes entry 0 of the two avatar
    // lists, so they must be filled first.
    profile->meAvatar = {scene.Get<Engine::Image>(P("Banner/MineSide/MineProfile"))};
    profile->meUsername = {scene.Get<Engine::Text>(P("Banner/MineSide/MineName"))};
    profile->otherAvatar = {scene.Get<Engine::Image>(P("Banner/OtherSide/OtherProfile"))};
    profile->otherUsername = {scene.Get<Engine::Text>(P("Banner/OtherSide/OtherName"))};
    for (const std::string& sprite : Engine::Sprites::Names())
        if (sprite.rfind("sticker", 0) == 0) profile->allStickerData.allSprite.push_back(sprite);

    auto* board = scene.Get(MainPanel)->AddComponent<GameFlowController>();
    // The same IsOnlineScreen test picks the branch at the end, so the board's type and the
    // attached controller agree.
    board->gameFlowType = IsOnlineScreen() ? Enums::GameFlowType::Network : Enums::GameFlowType::Ai;
    board->SendBtn = scene.Get<Engine::Button>(P("EntryBar/SendBtn"));
    board->WordTimer = scene.Get<Engine::Slider>(P("WordTimer"));
    board->TimerSecondsText = scene.Get<Engine::Text>(P("TimerSeconds"));
    board->TimerFill = scene.Get<Engine::Image>(P("WordTimer/Fill Area/Fill"));
    board->KeyboardRuleText = scene.Get<Engine::Text>(P("KeyboardRuleText"));
    board->MineTurnText = scene.Get<Engine::Text>(P("GamePanel/MineTurnMark"));
    // Worked out from the layout's anchors and offsets, so the value is in design units and does
    // not depend on the device's screen size.
    board->columnHeight = DesignHeight(scene.Get(P("Columns/MineColumn/MineTextHolder")));
    board->MinePointText = scene.Get<Engine::Text>(P("Banner/MineSide/MinePointText"));
    board->OtherPointText = scene.Get<Engine::Text>(P("Banner/OtherSide/OtherPointText"));
    board->MineWordCardTemplate = scene.GetTemplate("MineWordCard");
    board->OtherWordCardTemplate = scene.GetTemplate("OtherWordCard");
    board->MineTextHolder = scene.Get(P("Columns/MineColumn/MineTextHolder"));
    board->OtherTextHolder = scene.Get(P("Columns/OtherColumn/OtherTextHolder"));
    // The board and the banner share these image objects, so a picture set by one is what the
    // other sees.
    board->MineProfile = profile->meAvatar[0];
    board->OtherProfile = profile->otherAvatar[0];
    board->MineRank = scene.Get<Engine::Text>(P("Banner/MineSide/MineRank"));
    board->OtherRank = scene.Get<Engine::Text>(P("Banner/OtherSide/OtherRank"));
    board->timeScale = 0;
    board->RefusalText = scene.Get<Engine::Text>(P("RefusalText"));
    // The win box comes first and the lose box second, here and in the reason, rematch and home
    // lists below.
    board->ResultScoreTexts = {scene.Get<Engine::Text>("Canvas/WinLosePanel/WinBox/Card/ScoreText"),
                               scene.Get<Engine::Text>("Canvas/WinLosePanel/LoseBox/Card/ScoreText")};
    board->ResultReasonTexts = {scene.Get<Engine::Text>("Canvas/WinLosePanel/WinBox/Card/ReasonText"),
                                scene.Get<Engine::Text>("Canvas/WinLosePanel/LoseBox/Card/ReasonText")};

    auto* keyboard = scene.Get(P("Keyboard"))->AddComponent<KeyboardController>();
    // The keys must be collected before ShowLayer runs, because it loops over this list.
    keyboard->letters = SetUpKeys(scene);
    keyboard->SenBtn = board->SendBtn;
    keyboard->TextHolder = scene.Get<Engine::Text>(P("EntryBar/TextHolder"));
    keyboard->LayerBtn = scene.Get<Engine::Button>(P("Keyboard/LayerKey"));
    keyboard->LayerLabel = scene.Get<Engine::Text>(P("Keyboard/LayerKey/Label"));
    // The listener holds a plain pointer to the keyboard component, so it must not be called once
    // that component is gone.
    keyboard->LayerBtn->onClick.AddListener([keyboard] { keyboard->SwitchLayer(); });
    // Needs the letters and LayerLabel set above: it hides the second-layer keys and writes the
    // label for the first time.
    keyboard->ShowLayer(0);

    Engine::Object* helpPanel = scene.Get(P("EntryBar/HelpPanel"));
    auto* help = helpPanel->AddComponent<HelpController>();
    help->helpBarBtn = scene.Get<Engine::Button>(P("EntryBar/HelpPanel/HelpBtn"));
    // The panel that gets hidden is the same object that carries the HelpController, so hiding it
    // also deactivates the controller's own object.
    help->helpObject = helpPanel;
    help->leftHelpCountText = scene.Get<Engine::Text>(P("EntryBar/HelpPanel/HelpCount"));
    help->priceText = scene.Get<Engine::Text>(P("EntryBar/HelpPanel/HelpPrice"));

    Engine::Object* offline = scene.Get("Canvas/GameModeSpliter/OfflineVariant");
    Engine::Object* online = scene.Get("Canvas/GameModeSpliter/OnlineVariant");
    if (IsOnlineScreen()) {
        offline->SetActive(false);
        online->SetActive(true);
        // Calling an empty std::function would throw, so a missing set-up is logged and the screen
        // stays up without a duel controller.
        if (OnlineSetup())
            OnlineSetup()(scene);
        else
            Engine::Log::Error("[GameScene] no online duel is available in this build");
        // The offline duel must not be attached as well, or two controllers would drive one board.
        return;
    }
    offline->SetActive(true);
    online->SetActive(false);
    auto* duel = offline->AddComponent<AIFlowController>();
    // The board, the keyboard and this duel all hold the same send button, so listeners added or
    // removed by one affect the others.
    duel->sendBtn = board->SendBtn;
    duel->closeBtn = scene.Get<Engine::Button>(P("Banner/CloseBtn"));
    duel->rematchBtn = {scene.Get<Engine::Button>("Canvas/WinLosePanel/WinBox/Card/RematchBtn"),
                        scene.Get<Engine::Button>("Canvas/WinLosePanel/LoseBox/Card/RematchBtn")};
    duel->homehBtn = {scene.Get<Engine::Button>("Canvas/WinLosePanel/WinBox/Card/HomeBtn"),
                      scene.Get<Engine::Button>("Canvas/WinLosePanel/LoseBox/Card/HomeBtn")};
    duel->EmoteBtn = scene.Get<Engine::Image>(P("Banner/EmoteBtn"));
    duel->timerFill = scene.Get<Engine::Image>(P("WordTimer/Fill Area/Fill"));
    duel->coinsText = scene.Get<Engine::Text>("Canvas/WinLosePanel/WinBox/Card/CoinsText");
    duel->nextLevelBtn = scene.Get<Engine::Button>("Canvas/WinLosePanel/WinBox/Card/NextLevelBtn");
    // Taken from the keyboard after SetUpKeys has filled it, so the duel works on the same key
    // components the player presses.
    duel->letters = keyboard->letters;
}

void RegisterDuelCards() {
    Engine::Template::RegisterSetup("MineWordCard", SetUpWordCard);
    Engine::Template::RegisterSetup("OtherWordCard", SetUpWordCard);
}

// No addSystems is passed, so the default empty function makes SetUpDuelScreen skip that step. The
// cards are registered first, so their set-ups are in place before the scene can load.
void RegisterBareGameScene() {
    RegisterDuelCards();
    Engine::Runtime::RegisterScene("GameScene", [](Engine::Scene& scene) { SetUpDuelScreen(scene); });
}

// Replaces any earlier set-up. It is read while the scene is being set up, so storing one later
// does not change a screen already built.
void SetOnlineGameSetup(std::function<void(Engine::Scene&)> setup) { OnlineSetup() = std::move(setup); }

}  // namespace Brenvo::Duel
