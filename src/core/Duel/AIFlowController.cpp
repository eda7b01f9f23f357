/*
 * Plays out a word duel between the player and a computer opponent, from reading the scene
 * parameters to the result panel. Setup leads through two short delays to StartGame, which hands
 * OnEnded to the board's timer. From then on a sent word, the opponent's delayed move or an
 * expired turn moves the duel forward, and each updates the turn, the keyboard and the clock
 * together. Points and faults are only added up in those steps; Update compares them each frame
 * and decides who won. The steps are chained with Invoke, so a callback may run after the duel is
 * over, and isEnded is the flag the move and letter-choice callbacks test first.
 */
#include "core/Duel/AIFlowController.h"

#include <algorithm>
#include <stdexcept>

#include "core/Board/GameFlowController.h"
#include "core/Duel/DuelOutcome.h"
#include "core/Duel/DuelRandom.h"
#include "core/Duel/SceneParams.h"
#include "core/Hints/HelpController.h"
#include "core/Hints/HintSearch.h"
#include "core/Hints/NewWordController.h"
#include "core/Keyboard/KeyboardController.h"
#include "core/Keyboard/LetterTyper.h"
#include "core/Rules/RefusalText.h"
#include "engine/Log.h"
#include "engine/Platform.h"
#include "engine/Prefs.h"
#include "engine/Runtime.h"
#include "engine/Ui.h"
#include "profile/AvatarManager.h"
#include "profile/ProfileController.h"
#include "scenedata/SceneDataHolder.h"
#include "ui/Feedback.h"
#include "ui/MessageBoxesController.h"
#include "wordstore/OfflineDatabaseCreator.h"

namespace Brenvo::Controllers {

using Enums::TurnSelection;
using Models::GameSounds;

AIFlowController* AIFlowController::instance = nullptr;

namespace {

GameFlowController* Board() { return GameFlowController::Instance; }
KeyboardController* Keys() { return KeyboardController::Instance; }

// The handler is tested before the call because calling an empty std::function throws
// std::bad_function_call.
void HeartLost() {
    if (const auto& heartLost = Duel::OutcomeHandlers().heartLost) heartLost();
}

void ResultShown() {
    if (const auto& resultShown = Duel::OutcomeHandlers().resultShown) resultShown();
}

std::string AvatarOf(const std::string& key) {
    return AvatarManager::Instance ? AvatarManager::Instance->ReturnAvatar(key) : std::string();
}

// The pointer serves as an optional argument: null loads the scene without an intent.
void LoadScene(const std::string& name, const DataHolder::Intent* intent) {
    if (intent) {
        DataHolder::SceneDataHolder::LoadSceneAsyncWithIntent(name, *intent);
    } else {
        Engine::Runtime::Current().LoadSceneAsync(name);
    }
}

// Accepts the enum itself or an integer from 0 to 2. The range is checked before the cast, so 3
// falls through to the same throw as an absent parameter.
Enums::offlineGameMode RequireMode() {
    // Kept in a local because the pointer form of any_cast points into this object.
    const std::any v = Duel::Param("offlineGameMode");
    if (auto p = std::any_cast<Enums::offlineGameMode>(&v)) return *p;
    if (auto n = Duel::AsInt(v); n && *n >= 0 && *n <= 2) return static_cast<Enums::offlineGameMode>(*n);
    throw std::runtime_error("scene parameter \"offlineGameMode\" is missing");
}

}  // namespace

void AIFlowController::Awake() { instance = this; }

void AIFlowController::OnDestroy() {
    // Clears the pointer only if it is still this object's own: if another controller has already
    // run Awake, instance belongs to that one and must stay.
    if (instance == this) instance = nullptr;
}

// A failed setup ends here as a log line instead of an exception leaving Start. setupFailed_ then
// makes Update return at once, so half-read parameters are not judged as a running duel.
void AIFlowController::Start() {
    try {
        SetUp();
    } catch (const std::exception& e) {
        setupFailed_ = true;
        Engine::Log::Error(std::string("[AIFlowController] the duel cannot start: ") + e.what());
    }
}

void AIFlowController::SetUp() {
    using namespace Duel;
    // Loaded before any member is changed, so a list that cannot be loaded throws with the duel's
    // fields untouched.
    std::vector<std::u16string> words = OfflineDatabase::OfflineDatabaseCreator::LoadWords();
    words = DuelRandom::ShuffleByKeys(std::move(words));
    _newWordTemps.clear();

    maxPoint = RequireInt("maxPoint");
    std::optional<std::vector<char16_t>> excluded = AsLetters(Param("ExcludedChars"));
    rule = AsString(Param("rule")).value_or("");
    eachStageTimer = RequireFloat("eachStageTimer");
    wordCountLimit = RequireFloat("wordCount");
    // The next level's name is read only when the level itself has a name. Win later treats an
    // empty LevelNextName as no next level.
    if (auto level = AsString(Param("LevelName"))) {
        LevelName = *level;
        if (auto next = AsString(Param("LevelNextName"))) LevelNextName = *next;
    }
    currentMode = RequireMode();
    {
        // Despite its key, the parameter holds a whole botInfo, name and gender flag included. The
        // std::any stays in a local while info points into it.
        const std::any bot = Param("botName");
        const auto* info = std::any_cast<Models::botInfo>(&bot);
        if (!info) throw std::runtime_error("scene parameter \"botName\" is missing");
        botName = *info;
    }
    canSkip = RequireBool("canSkip");
    const std::optional<std::string> levelAvatar = AsString(Param("levelAvatar"));
    currentChapterIconName = AsString(Param("currentChapter")).value_or("");
    currentChapterName = AsString(Param("currentChapterName")).value_or("");
    isHard = RequireBool("isHard");
    needTut = AsBool(Param("needTut")).value_or(false);
    if (needTut) tutText = AsString(Param("tutText")).value_or("");
    chapterNextName = AsString(Param("ChapterNextName")).value_or("");
    {
        // Optional: without it allChapterInfo stays as it was, and the home button leaves it out
        // of the intent.
        const std::any chapter = Param("allChapterInfo");
        if (const auto* c = std::any_cast<Models::LevelRule>(&chapter)) allChapterInfo = *c;
    }

    // The level's own avatar key wins; otherwise the opponent's gender picks "0" for male or "1"
    // for female.
    const std::string otherKey = levelAvatar ? *levelAvatar : (botName.isMale ? "0" : "1");
    if (ProfileController::instance)
        ProfileController::instance->FetchOtherProfile(botName.name, "0", AvatarOf(otherKey), std::nullopt);
    const std::string meAvatar = Engine::Prefs::GetString("meAvatar");
    // The stored words are mapped to the same keys the opponent uses: "Woman" becomes "1", while
    // any other value, such as "7", is used as the key unchanged.
    const std::string meKey = meAvatar == "Male" ? "0" : meAvatar == "Woman" ? "1" : meAvatar;
    if (ProfileController::instance)
        ProfileController::instance->FetchMeProfile(Engine::Prefs::GetString("meUsername"), "0",
                                                    AvatarOf(meKey));

    // Comes after the parameters are read, because the preparation already uses currentMode,
    // eachStageTimer, canSkip and needTut. The two zeros and the nullopt mean no start letter, end
    // letter or start word is passed.
    PrepareAIGame(rule, std::move(words), excluded, std::nullopt, 0, 0, maxPoint);

    // Reached only when the preparation did not throw, so a duel that cannot start offers no
    // chapter.
    if (!chapterNextName.empty() && Duel::OutcomeHandlers().chapterOffered)
        Duel::OutcomeHandlers().chapterOffered(chapterNextName);
}

void AIFlowController::PrepareAIGame(const std::string& ruleText, std::vector<std::u16string> words,
                                     std::optional<std::vector<char16_t>> excludedChars,
                                     std::optional<std::u16string> startWordConstant, char16_t startChar,
                                     char16_t endChar, int target) {
    isEnded = false;
    maxPoint = target;
    _startChar = startChar;
    _endChar = endChar;
    _excludedChars = std::move(excludedChars);
    _startWordConstant = std::move(startWordConstant);
    // Only Survival counts faults (see OnEnded), so only Survival needs them cleared.
    if (currentMode == offlineGameMode::Survival) meFault = otherFault = 0;
    if (_excludedChars && !_excludedChars->empty() && Keys()) Keys()->ApplyExcludedChars(_excludedChars);
    GameFlowController::PanelCommand("StartingGame.Loadingoff.true");

    WireButtons();
    selectedWords = Rules::WordList(std::move(words));
    if (sendBtn) {
        // Old listeners go first, so preparing again does not make one press send twice.
        sendBtn->onClick.RemoveAllListeners();
        sendBtn->onClick.AddListener([this] { AddPlayerWord(); });
    }
    rule = ruleText;
    SetKeyRole(rule);
    turn = TurnSelection::Mine;
    // Zero stands for no required first letter; the keyboard resets below test for it.
    _firstChar = 0;
    // No expiry can reach this controller yet, since OnEnded is given to the board only in
    // StartGame.
    StartTimer(eachStageTimer);  // the timer shows the level's turn length before the first turn

    // Without a tutorial the first turn starts 3.5 seconds after preparation: 2.5 here and 1 more
    // below. With one, the last second begins only when the message box runs its callback, so the
    // player's reading time is not taken from the turn.
    Invoke(2.5f, [this] {
        GameFlowController::PanelCommand("MainPanel.GameStart.true");
        if (needTut && MessageBoxesController::Instance) {
            MessageBoxesController::Instance->SetMessageBoxCustom(
                tutText, 28, MessageBoxesController::BoxMode::happy,
                [this] { Invoke(1.0f, [this] { StartGame(eachStageTimer); }); });
        } else {
            Invoke(1.0f, [this] { StartGame(eachStageTimer); });
        }
    });
}

void AIFlowController::WireButtons() {
    if (EmoteBtn) {
        EmoteBtn->enabled = false;
        if (auto* button = EmoteBtn->gameObject()->GetComponent<Engine::Button>())
            button->interactable = false;
        if (Engine::Object* child = EmoteBtn->gameObject()->Child(0))
            if (auto* image = child->GetComponent<Engine::Image>()) image->enabled = false;
    }
    if (closeBtn) {
        closeBtn->onClick.RemoveAllListeners();
        closeBtn->onClick.AddListener([this] {
            if (!MessageBoxesController::Instance) return;
            MessageBoxesController::Instance->SetMessageBox(
                LeaveQuestion, [this] { Leave(); },
                [] {
                    if (MessageBoxesController::Instance) MessageBoxesController::Instance->SetMessageFalse();
                });
        });
    }
    for (Engine::Button* button : rematchBtn) {
        if (!button) continue;
        button->onClick.RemoveAllListeners();
        // Reloads the scene with the intent still held by the holder, so the rematch gets the same
        // parameters. The expression &*holder->_intent turns the held value into the pointer
        // LoadScene expects.
        button->onClick.AddListener([] {
            auto* holder = DataHolder::SceneDataHolder::Instance;
            LoadScene("GameScene", holder && holder->_intent ? &*holder->_intent : nullptr);
        });
        if (!canSkip) button->gameObject()->SetActive(false);
    }
    if (nextLevelBtn) {
        nextLevelBtn->onClick.RemoveAllListeners();
        // The handler is looked up at the click, not at wiring time. It receives the level just
        // played, and finding the one after it is the handler's job.
        nextLevelBtn->onClick.AddListener([this] {
            if (const auto& play = Duel::OutcomeHandlers().playNextLevel) play(LevelName);
        });
        // Hidden until Win finds something to go on to.
        nextLevelBtn->gameObject()->SetActive(false);
    }
    for (Engine::Button* button : homehBtn) {
        if (!button) continue;
        button->onClick.RemoveAllListeners();
        // canSkip also picks the way out: true returns to OfflineScene with the chapter data,
        // false goes to MainScene with no intent.
        button->onClick.AddListener([this] {
            if (canSkip) {
                DataHolder::Intent intent;
                intent.AddData("canOpenChapter", true);
                if (allChapterInfo) intent.AddData("allChapterInfo", *allChapterInfo);
                LoadScene("OfflineScene", &intent);
            } else {
                LoadScene("MainScene", nullptr);
            }
        });
    }
}

// Shows the lost panel at once, without the one-second wait in Lose. Setting isEnded stops Update
// from judging the scores and makes a move still in its thinking delay return unseen.
void AIFlowController::Leave() {
    // Leaving a duel that is already over costs nothing more.
    if (isEnded) return;
    Feedback::StopSound();
    HeartLost();
    Feedback::PlaySound(GameSounds::lose);
    if (Board()) Board()->SetWinner(false);
    isEnded = true;
}

// From here expiries reach OnEnded. Without a board it returns early and GameStarted() stays
// false.
void AIFlowController::StartGame(float time) {
    if (!Board()) return;
    Board()->runWordTimer([this] { OnEnded(); }, time);
    StartTimer(eachStageTimer);
    started_ = true;
}

// Keeps this controller's own totals, the ones Update compares with maxPoint. It is passed to the
// board's AddWord as the callback, so the points counted are those the board reports.
void AIFlowController::AddPointAction(TurnSelection side, int point) {
    if (side == TurnSelection::Mine)
        mePoint += point;
    else
        OtherPoint += point;
}

void AIFlowController::SetKeyRole(const std::string& role) {
    if (Board()) Board()->SetKeyboardRule(role);
}

void AIFlowController::StartTimer(float timer) {
    if (Board()) Board()->StartTimer(timer);
}

// Rewrites the rule line too, because a letter choice replaces it with ChooseLetterRule. The send
// button goes off for either side; Update turns it on again once enough letters are typed.
void AIFlowController::CheckKeyboard(TurnSelection side) {
    const bool mine = side == TurnSelection::Mine;
    SetKeyRole(rule);
    if (Keys()) Keys()->ChangeKeyboard(mine, _excludedChars);
    if (HelpController::Instance && HelpController::Instance->helpBarBtn)
        HelpController::Instance->helpBarBtn->interactable = mine;
    if (sendBtn) sendBtn->interactable = false;
}

// Marks a missed turn with a blank card; both flags are false, so it scores nothing.
void AIFlowController::AddEmptyWord(TurnSelection side) {
    if (Board()) Board()->AddWord(side, u"", false, false, std::nullopt);
}

// onceSend blocks a second send from an accepted word until the opponent's move is shown, or until
// OnEnded gives the turn back in NoLimit. A refused word does not set it, so the player can try
// again.
void AIFlowController::AddPlayerWord() {
    if (onceSend) return;
    const std::u16string w = Keys() ? Keys()->CurrentWord() : std::u16string();
    if (CheckWord(w, false)) {
        onceSend = true;
        Feedback::PlaySound(GameSounds::SendWord);
        if (Keys()) Keys()->CurrentWord(u"");
        if (Board())
            Board()->AddWord(
                TurnSelection::Mine, w, [this](TurnSelection s, int p) { AddPointAction(s, p); }, true);
        CheckKeyboard(TurnSelection::Other);
        turn = TurnSelection::Other;
        if (Board()) Board()->ChangeTurn(TurnSelection::Other);
        // The opponent's turn waits for a callback because this word may already have won. With
        // maxPoint 20 and 17 points, a four-letter word makes 21; if Update has called Win by
        // then, isEnded stops the opponent from answering.
        Invoke(0.0f, [this] {
            if (isEnded) return;
            if (currentMode == offlineGameMode::LimitNextLetter) {
                PlayerChoosesLetter(true);
            } else {
                StartTimer(eachStageTimer);
                AddAIWord();
            }
        });
        return;
    }
    Engine::Platform::Vibrate();
    if (Board()) Board()->ShowRefusal(Rules::RefusalText(Judge(w), *this, w));
    if (timerFill) timerFill->color = RejectColor;
    // After half a second the bar gets its colour back and the typed word is replaced by the
    // required first letter, or by nothing when _firstChar is 0.
    Invoke(0.5f, [this] {
        if (timerFill) timerFill->color = NormalColor;
        if (Keys()) Keys()->CurrentWord(_firstChar != 0 ? std::u16string(1, _firstChar) : std::u16string());
    });
    // Refused words are collected once each, whatever the reason, and handed to NewWordController
    // when the duel ends.
    if (std::find(_newWordTemps.begin(), _newWordTemps.end(), w) == _newWordTemps.end())
        _newWordTemps.push_back(w);
}

void AIFlowController::ShowCoinsEarned(int coins) {
    if (!coinsText || coins <= 0) return;
    coinsText->text = "+" + std::to_string(coins) + " سکه";
    coinsText->gameObject()->SetActive(true);
}

void AIFlowController::AddAIWord() {
    // The length of the last used word, which the opponent's search takes along with isHard. It
    // stays at its earlier value, -1 at first, while no word has been used.
    if (!usedWords.empty()) previousWordCount = static_cast<int>(usedWords.back().size());
    const std::optional<size_t> pick = FindOpponentWord(isHard, previousWordCount);
    // Finding nothing does not pass the turn: the clock keeps running and the expiry settles it.
    // In Survival that gives the opponent a fault and the player the win.
    if (!pick) {
        Engine::Log::Error("cant find word");
        return;
    }
    std::u16string word = selectedWords[*pick];
    // The chosen word goes through the same check as a player's word, before the thinking delay
    // begins; the result is not needed here.
    CheckWord(word, false);
    ApplyWordWithDelay(std::move(word));
}

void AIFlowController::ApplyWordWithDelay(std::u16string word) {
    const int thinking = Duel::DuelRandom::Range(5, 7);
    // The word is moved into the callback, which runs long after this call has returned.
    Invoke(static_cast<float>(thinking), [this, word = std::move(word)] {
        // A move still thinking when the duel ended is not shown.
        if (isEnded) return;
        if (Board())
            Board()->AddWord(
                TurnSelection::Other, word, [this](TurnSelection s, int p) { AddPointAction(s, p); }, true);
        // In this mode the turn does not pass here: two seconds later OpponentChoosesLetter sets
        // the player's first letter and passes it.
        if (currentMode == offlineGameMode::LimitNextLetter) {
            Invoke(2.0f, [this] { OpponentChoosesLetter(); });
        } else {
            if (Keys())
                Keys()->CurrentWord(_firstChar != 0 ? std::u16string(1, _firstChar) : std::u16string());
            if (Board()) Board()->ChangeTurn(TurnSelection::Mine);
            turn = TurnSelection::Mine;
            CheckKeyboard(TurnSelection::Mine);
            StartTimer(eachStageTimer);
        }
        onceSend = false;
    });
}

// Turns the keyboard into a letter picker: backspace is disabled, only layer 0 keys can be
// pressed, and that layer is brought to the front so the usable keys are the ones in view.
void AIFlowController::ChangeToChooseNextChar() {
    for (LetterTyper* key : letters) {
        if (!key) continue;
        // A letter or the space (no letter) is chosen; there is nothing to delete.
        if (key->isBackspace) {
            key->SetInteractable(false);
            continue;
        }
        key->forLetter = false;
        // The hamza forms hand on no letter of their own (wordrules/ChainLetter.h): never a start letter.
        key->SetInteractable(key->layer == 0);
    }
    if (Keys()) Keys()->ShowLayer(0);
    if (sendBtn) sendBtn->interactable = false;
}

void AIFlowController::PlayerChoosesLetter(bool afterPlayerWord) {
    SetKeyRole(ChooseLetterRule);
    ChangeToChooseNextChar();
    if (Board()) Board()->ShowLetterChoice();
    // The clock shows the same five seconds that the Invoke below waits; change both together, or
    // the display and the end of the choice drift apart.
    StartTimer(5);
    choosingLetter_ = true;
    Invoke(5.0f, [this, afterPlayerWord] {
        // Cleared before the isEnded test, so ChoosingLetter() turns false even if the duel ended
        // during the choice.
        choosingLetter_ = false;
        if (isEnded) return;
        // Both branches give the turn to the opponent; they differ only in whether the clock
        // restarts before or after the handover.
        if (afterPlayerWord) {
            StartTimer(eachStageTimer);
            CheckKeyboard(TurnSelection::Other);
            turn = TurnSelection::Other;
            if (Board()) Board()->ChangeTurn(TurnSelection::Other);
            AddAIWord();
        } else {
            CheckKeyboard(TurnSelection::Other);
            turn = TurnSelection::Other;
            if (Board()) Board()->ChangeTurn(TurnSelection::Other);
            AddAIWord();
            StartTimer(eachStageTimer);
        }
    });
}

void AIFlowController::OpponentChoosesLetter() {
    // Two seconds have passed since the opponent's word was shown, and its points may have ended
    // the duel.
    if (isEnded) return;
    const std::vector<char16_t> shuffled =
        Duel::DuelRandom::ShuffleByKeys(std::vector<char16_t>(alphabetChars.begin(), alphabetChars.end()));
    const char16_t letter =
        shuffled[static_cast<size_t>(Duel::DuelRandom::Range(0, static_cast<int>(shuffled.size()) - 1))];
    // The letter is both stored as the required start and typed for the player, so the word begins
    // with it and a refused word resets to it.
    _firstChar = letter;
    if (Keys()) Keys()->CurrentWord(std::u16string(1, letter));
    if (Board()) Board()->ChangeTurn(TurnSelection::Mine);
    turn = TurnSelection::Mine;
    CheckKeyboard(TurnSelection::Mine);
    StartTimer(eachStageTimer);
}

void AIFlowController::OnEnded() {
    if (isEnded) return;
    switch (currentMode) {
        case offlineGameMode::NoLimit:
            // The blank card comes before the flip because it belongs to the side whose time ran
            // out.
            AddEmptyWord(turn);
            turn = Enums::OtherSide(turn);
            // The player's send stays blocked from their last word until the opponent answers; when the
            // opponent found nothing the turn comes back by expiry and must open the send again.
            if (turn == TurnSelection::Mine) onceSend = false;
            CheckKeyboard(turn);
            if (Board()) Board()->ChangeTurn(turn);
            AddAIWord();
            StartTimer(eachStageTimer);
            break;
        case offlineGameMode::LimitNextLetter:
            // Whichever side ran out, the player picks a letter and the opponent moves next.
            PlayerChoosesLetter(false);
            break;
        case offlineGameMode::Survival:
            // Only the fault is counted here; Update sees it and calls Win or Lose.
            if (turn == TurnSelection::Other)
                ++otherFault;
            else
                ++meFault;
            // The turn that ran out ends the duel: its clock stays at zero instead of refilling.
            if (Board()) Board()->StopClock(true);
            break;
    }
}

void AIFlowController::Update() {
    if (setupFailed_) return;
    if (currentMode != offlineGameMode::Survival && !isEnded) {
        // The player is tested first and Win sets isEnded, so if both totals have reached the
        // target in one frame, say 31 and 30 against 30, the player wins.
        if (mePoint >= maxPoint) Win();
        if (!isEnded && OtherPoint >= maxPoint) Lose();
    }
    // Survival: the first side whose turn runs out loses. A won Survival level counts like any won level;
    // a lost one costs no heart.
    if (currentMode == offlineGameMode::Survival && !isEnded) {
        if (meFault > 0) {
            if (Board()) Board()->SetResultReason(MyTimeUpReason);
            Lose(false);
        } else if (otherFault > 0) {
            if (Board()) Board()->SetResultReason(OpponentTimeUpReason);
            Win();
        }
    }
    if (sendBtn && Keys()) {
        const size_t length = Keys()->CurrentWord().size();
        // A limit of -1 means none, and two letters are then enough to switch the button on. With
        // a limit of 4 it follows the length both ways: off at three letters, on at four.
        if (wordCountLimit != -1)
            sendBtn->interactable = static_cast<float>(length) >= wordCountLimit;
        else if (length > 1)
            sendBtn->interactable = true;
    }
}

void AIFlowController::Win() {
    // Set at once, not with the delayed panel, or Update would call Win again on the next frame.
    isEnded = true;
    if (Board()) Board()->StopClock(false);
    if (canSkip) {
        // The values fill LevelWon by position and all five are strings, so a swapped pair would
        // still compile; keep them in the struct's order. The call comes before the delayed
        // ResultShown, so progress is reported before the cached values are refreshed.
        if (const auto& levelWon = Duel::OutcomeHandlers().levelWon)
            levelWon({LevelName, LevelNextName, currentChapterName, chapterNextName, currentChapterIconName});
        // A chapter's last level has no next level but may name a next chapter, and either is
        // enough to show the button.
        const bool hasNext = !LevelNextName.empty() || !chapterNextName.empty();
        if (nextLevelBtn && hasNext && Duel::OutcomeHandlers().playNextLevel)
            nextLevelBtn->gameObject()->SetActive(true);
        if (NewWordController::Instance) NewWordController::Instance->AddNotExistWord(_newWordTemps);
    }
    Invoke(0.5f, [this] {
        Feedback::StopSound();
        Feedback::PlaySound(GameSounds::yes);
        if (Board()) Board()->SetWinner(true);
        Invoke(0.5f, [] { Feedback::PlaySound(GameSounds::online); });
        ResultShown();
    });
}

// The heart is taken before the panel's one-second delay. The refused words are handed over
// whatever canSkip says, while Win does so only when it is true.
void AIFlowController::Lose(bool costsHeart) {
    if (costsHeart) HeartLost();
    if (NewWordController::Instance) NewWordController::Instance->AddNotExistWord(_newWordTemps);
    isEnded = true;
    if (Board()) Board()->StopClock(false);
    Invoke(1.0f, [this] {
        Feedback::StopSound();
        Feedback::PlaySound(GameSounds::lose);
        if (Board()) Board()->SetWinner(false);
        Invoke(0.5f, [] { Feedback::PlaySound(GameSounds::online); });
        ResultShown();
    });
}

// startChar is taken by value so the coroutine owns it. The query is put together before the
// co_await, from the word lists, excluded letters and length limit in force at that point.
Engine::Task<std::u16string> AIFlowController::findWord(std::u16string startChar) {
    Hints::HintQuery query{selectedWords, usedWords.Set(), _excludedChars, wordCountLimit,
                           std::move(startChar)};
    co_return co_await Hints::FindHintWordAsync(std::move(query));
}

}  // namespace Brenvo::Controllers
