/*
 * Runs the campaign screen: a list of chapter cards, a list of level cards for the chosen chapter,
 * and a back button whose action follows the list on show. Start spawns StartScreen, which loads
 * missing progress, lists the chapters and may reopen the chapter named by the scene's parameters.
 * The lists kept by OfflineController decide which cards can be pressed. Pressing a level card
 * leads to StartLevel, which asks HeartSystem for a heart before it loads GameScene.
 */
#include "campaign/Campaign/LevelBuilder.h"

#include "campaign/Campaign/CampaignData.h"
#include "campaign/Campaign/LevelIntent.h"
#include "campaign/Campaign/chapterLevelCard.h"
#include "campaign/HeartSystem.h"
#include "campaign/OfflineController.h"
#include "core/Rules/botInfo.h"
#include "engine/Log.h"
#include "engine/RectTransform.h"
#include "engine/Runtime.h"
#include "engine/Ui.h"
#include "scenedata/SceneDataHolder.h"
#include "ui/Feedback.h"
#include "ui/GameSoundController.h"
#include "ui/MessageBoxesController.h"

namespace Brenvo::Controllers {

namespace {

using List = std::vector<std::string>;

// The empty list is static so that the returned reference stays valid after the call.
const List& OrEmpty(const std::optional<List>& list) {
    static const List empty;
    return list ? *list : empty;
}

struct Progress {
    List passedLevels, incomingLevels, passedChapters, incomingChapters;
};

// Takes copies of the lists. Without a controller, or for a list not read yet, the result is
// empty, and Holds then leaves the cards locked.
Progress CurrentProgress() {
    Progress p;
    if (auto* offline = OfflineController::Instance) {
        p.passedLevels = OrEmpty(offline->GetPassLevels_);
        p.incomingLevels = OrEmpty(offline->GetIncomingLevels_);
        p.passedChapters = OrEmpty(offline->GetPassChapter_);
        p.incomingChapters = OrEmpty(offline->GetIncomingChapters_);
    }
    return p;
}

bool Holds(const List& list, const std::string& id) {
    return std::find(list.begin(), list.end(), id) != list.end();
}

void Click() {
    if (auto* sounds = GameSoundController::instance) sounds->PlaySpecificSound(Models::GameSounds::click);
}

// Activates the clone and resets its scale whatever the template holds, and attaches the card
// component if the template lacks it. A missing template or list throws, as no card could be
// shown.
chapterLevelCard* NewCard(const Engine::Template* tmpl, Engine::Object* parent) {
    if (!tmpl || !parent) throw std::logic_error("LevelBuilder: card template or list is not set");
    Engine::Object* card = Engine::Runtime::Current().Instantiate(*tmpl, parent);
    card->SetActive(true);
    card->rect()->localScale = {1, 1, 1};
    auto* c = card->GetComponent<chapterLevelCard>();
    return c ? c : chapterLevelCard::AttachTo(*card);
}

}  // namespace

void LevelBuilder::Awake() { instance = this; }

void LevelBuilder::OnDestroy() {
    // Another builder may have registered itself in Awake before this one is destroyed; its
    // registration must survive.
    if (instance == this) instance = nullptr;
}

void LevelBuilder::Start() { Engine::Spawn(*this, StartScreen(), "LevelBuilder"); }

Engine::Task<void> LevelBuilder::StartScreen() {
    // The counter fills on its own: a heart count that cannot be read must not keep the lists away.
    if (HeartSystem::Instance && heartLabel)
        Engine::Spawn(*HeartSystem::Instance, HeartSystem::Instance->FetchLabel(heartLabel), "LevelBuilder");
    // Wired before the first co_await, so the player can go back while the progress is still
    // loading.
    BackLoadsMenu();
    // The progress lists are filled after every duel; a first visit of the run reads them here.
    auto* offline = OfflineController::Instance;
    // One absent list is enough to read them again. An empty list that is present counts as read.
    if (offline && !(offline->GetPassLevels_ && offline->GetIncomingLevels_ && offline->GetPassChapter_ &&
                     offline->GetIncomingChapters_)) {
        try {
            co_await offline->CacheMetaDataAsync();
        } catch (const std::exception& e) {
            // A failed read is only logged: the chapters are still listed, with absent lists
            // treated as empty.
            Engine::Log::Warning(std::string("[LevelBuilder] ") + e.what());
        }
    }
    ListChapters();

    bool reopen = false;
    std::optional<Models::LevelRule> chapter;
    try {
        reopen = DataHolder::SceneDataHolder::GetAs<bool>("canOpenChapter").value_or(false);
        chapter = DataHolder::SceneDataHolder::GetAs<Models::LevelRule>("allChapterInfo");
    } catch (const DataHolder::NullReferenceException&) {
        // Opened without parameters: the chapter list stays.
    }
    if (reopen && chapter) {
        // The record in the parameters is a copy made earlier, so the chapter of the same name in
        // this builder is preferred; the copy serves only when none matches.
        const Models::LevelRule* current = nullptr;
        for (const auto& c : chapters)
            if (c.name == chapter->name) current = &c;
        SelectChapter(current ? *current : *chapter);
        // SelectChapter leaves the back button alone, so whoever calls it must also switch the
        // button, here and in the chapter card's action.
        BackShowsChapters();
    }
}

void LevelBuilder::BackLoadsMenu() {
    if (!BackBtn) return;
    // Listeners add up; without this, one press would run the old action as well as the new one.
    BackBtn->onClick.RemoveAllListeners();
    BackBtn->onClick.AddListener([] {
        Click();
        Engine::Runtime::Current().LoadSceneAsync("MainScene");
    });
}

void LevelBuilder::BackShowsChapters() {
    if (!BackBtn) return;
    BackBtn->onClick.RemoveAllListeners();
    BackBtn->onClick.AddListener([this] {
        if (chapterPanel) chapterPanel->SetActive(true);
        if (levelPanel) levelPanel->SetActive(false);
        Click();
        // Comes last because it removes the button's listeners, including the one now running.
        BackLoadsMenu();
    });
}

void LevelBuilder::ClearList(Engine::Object* list) {
    if (!list) return;
    const auto children = list->children();  // destroying outside a frame changes the list at once
    for (const auto& child : children) {
        // Hidden first, so that an old card does not show beside the new ones if its destruction
        // waits for the end of the frame.
        child->SetActive(false);
        Engine::Runtime::Current().Destroy(child.get());
    }
}

void LevelBuilder::ListChapters() {
    ClearList(chapterList);
    for (const auto& chapter : chapters) AddChapter(chapter.chapterName, chapter.desc, chapter.name, chapter);
    if (chapterPanel) chapterPanel->SetActive(true);
    if (levelPanel) levelPanel->SetActive(false);
}

// Despite its name, `levelId` carries the chapter's asset name here: ListChapters passes
// chapter.name, which is then looked up in the chapter progress lists.
void LevelBuilder::AddChapter(const std::string& title, const std::string& desc, const std::string& levelId,
                              const Models::LevelRule& currentChapter) {
    const Progress progress = CurrentProgress();
    chapterLevelCard* card = NewCard(chapterCard, chapterList);
    const std::string chapterName = currentChapter.name;
    card->FetchCard(
        title, desc, levelId,
        [this, chapterName] {
            // Only the name is captured, and the record is looked up at the press, so the card
            // follows the current content of `chapters`.
            for (const auto& c : chapters) {
                if (c.name != chapterName) continue;
                SelectChapter(c);
                break;
            }
            Click();
            BackShowsChapters();
        },
        progress.passedChapters, progress.incomingChapters, currentChapter.chapterAndLevelIcon);
    card->gameObject()->SetName(levelId);  // cards are found by their identity
    // Only the incoming list unlocks a card: a chapter found just in the passed list cannot be
    // pressed. Set after FetchCard so that this value is the one that stays.
    if (card->cardCLick) card->cardCLick->interactable = Holds(progress.incomingChapters, levelId);
}

void LevelBuilder::SelectChapter(const Models::LevelRule& level) {
    const Models::LevelRule chapter = level;  // the caller's record may be a card's captured copy
    if (chapterPanel) chapterPanel->SetActive(false);
    if (levelPanel) levelPanel->SetActive(true);
    ClearList(levelList);
    const Progress progress = CurrentProgress();
    for (const auto& l : chapter.chapterLevels) {
        chapterLevelCard* card = NewCard(levelCard, levelList);
        card->FetchCard(
            l.name, l.desc, l.levelId,
            [this, chapter, l] {
                // While the heart check of an earlier press is pending, further presses are
                // dropped, so the game scene is not requested twice.
                if (starting_) return;
                Engine::Spawn(*this, StartLevel(chapter, l), "LevelBuilder.StartLevel");
            },
            progress.passedLevels, progress.incomingLevels, chapter.chapterAndLevelIcon);
        card->gameObject()->SetName(l.levelId);
        if (card->cardCLick) card->cardCLick->interactable = Holds(progress.incomingLevels, l.levelId);
    }
}

DataHolder::Intent LevelBuilder::LevelIntent(const Models::LevelRule& chapter,
                                             const Models::Level& level) const {
    // The qualified name is needed: a bare LevelIntent would find this member instead of the free
    // function.
    return Campaign::LevelIntent(chapters, chapter, level);
}

// Takes both records by value because the coroutine outlives the press; references into the card's
// action could dangle once it suspends.
Engine::Task<void> LevelBuilder::StartLevel(Models::LevelRule chapter, Models::Level level) {
    starting_ = true;
    bool hasHeart = false;
    try {
        if (!HeartSystem::Instance) throw std::runtime_error("no heart system in this scene");
        hasHeart = co_await HeartSystem::Instance->HaveHurt();
    } catch (const std::exception& e) {
        Engine::Log::Warning(std::string("[LevelBuilder.StartLevel] ") + e.what());
        // Must be cleared on failure too, or the level cards would ignore every later press.
        starting_ = false;
        co_return;
    }
    starting_ = false;
    if (!hasHeart) {
        // Without a message box controller the refusal is silent; either way the player stays on
        // the level list.
        if (auto* boxes = MessageBoxesController::Instance) {
            boxes->PreloadNotif();
            boxes->SendNotif("قلب کافی برای بازی ندارید", 3, Enums::NotifColor::Error);
        }
        co_return;
    }
    Click();
    DataHolder::SceneDataHolder::LoadSceneAsyncWithIntent("GameScene", LevelIntent(chapter, level));
}

void LevelBuilder::EnableHelpPanel() { Feedback::Panel("HelpPanel.Privacy Panel Controller.true"); }
void LevelBuilder::DisableHelpPanel() { Feedback::Panel("HelpPanel.Privacy Panel Controller.false"); }

}  // namespace Brenvo::Controllers
