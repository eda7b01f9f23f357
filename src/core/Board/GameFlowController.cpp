/*
 * Runs the visible side of a word duel: word cards and scores for both players, the turn badge,
 * the turn clock and the result. The score labels themselves hold the score and are read back
 * whenever points are added. StartTimer sets a turn's length and fills the slider; runWordTimer
 * starts one-second ticks that call back when the slider runs out. The ticks share a task whose
 * alive flag silences them. SetWinner marks the duel over, and ChangeTurn lifts that mark for a
 * rematch.
 */
#include "core/Board/GameFlowController.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/Keyboard/KeyboardController.h"
#include "core/Keyboard/WordCard.h"
#include "engine/RectTransform.h"
#include "engine/Runtime.h"
#include "engine/Strings.h"
#include "engine/Template.h"
#include "engine/Ui.h"
#include "profile/AvatarManager.h"
#include "ui/Feedback.h"
#include "wordrules/ChainLetter.h"

namespace Brenvo::Controllers {

using Enums::AddPointMode;
using Enums::TurnSelection;

GameFlowController* GameFlowController::Instance = nullptr;

namespace {

// std::from_chars does not throw and leaves the 0 in place for text that does not start with a
// number, so an empty label counts as no points.
int ShownNumber(const Engine::Text* text) {
    if (!text) return 0;
    int value = 0;
    const std::string& s = text->text;
    std::from_chars(s.data(), s.data() + s.size(), value);
    return value;
}

void ClearKeyboard() {
    if (KeyboardController::Instance) KeyboardController::Instance->CurrentWord(u"");
}

}  // namespace

void GameFlowController::Awake() { Instance = this; }

void GameFlowController::OnDestroy() {
    // A tick that still arrives finds the task dead and returns before it touches the slider.
    if (timerTask_) timerTask_->alive = false;
    if (Instance == this) Instance = nullptr;
}

void GameFlowController::PanelCommand(const std::string& command) { Feedback::Panel(command); }

// Returns null when the holder or template is missing; AddWord then skips the card but still
// counts the points. A returned card has a WordCard, which both AddWord forms use without a test.
Engine::Object* GameFlowController::AddCard(TurnSelection turn, float insetStep) {
    Engine::Object* holder = turn == TurnSelection::Mine ? MineTextHolder : OtherTextHolder;
    const Engine::Template* tmpl = turn == TurnSelection::Mine ? MineWordCardTemplate : OtherWordCardTemplate;
    if (!holder || !tmpl) return nullptr;
    Engine::Object* card = Engine::Runtime::Current().Instantiate(*tmpl, holder);
    card->SetAsLastSibling();
    if (turn == TurnSelection::Other) card->rect()->rotation = 0;
    if (auto* grid = holder->GetComponent<Engine::GridLayoutGroup>()) {
        // The first top padding is kept per side, because padding.top is overwritten below and the
        // overflow must be measured from the original value.
        std::optional<float>& firstTop = firstTopPadding_[turn == TurnSelection::Mine ? 0 : 1];
        if (!firstTop) firstTop = grid->padding.top;
        if (columnHeight > 0) {
            // Up by exactly what the cards overflow the column: the first word stays while room remains.
            const auto cards = static_cast<float>(holder->ChildCount());
            // With a top of 20, six cards of 100, gaps of 10 and a bottom of 20, needed is 690. In
            // a column of 600 the top becomes 20 - 90 = -70, which slides the cards up.
            const float needed =
                *firstTop + cards * grid->cellSize.y + (cards - 1) * grid->spacing.y + grid->padding.bottom;
            grid->padding.top = *firstTop - std::max(0.0f, needed - columnHeight);
        } else if (holder->ChildCount() > 5) {
            // Without a column height, each card from the sixth on adds one more fixed step
            // upwards.
            grid->padding.top -= insetStep;
        }
    }
    card->rect()->localScale = {1, 1, 1};
    if (!card->GetComponent<WordCard>()) {
        // A template without a set-up still shows its texts.
        auto* wordCard = card->AddComponent<WordCard>();
        if (Engine::Object* w = card->FindDeep("Word")) wordCard->Wordtext = w->GetComponent<Engine::Text>();
        if (Engine::Object* p = card->FindDeep("Point"))
            wordCard->PointText = p->GetComponent<Engine::Text>();
    }
    return card;
}

// A word earns one point per UTF-16 unit. AddPointAction runs after the label is updated, so it
// can read the new total through Score; without points it is not called and the card shows 0.
void GameFlowController::AddWord(TurnSelection turn, std::u16string_view Word,
                                 const AddPointActionFn& AddPointAction, bool ShouldAddPoint) {
    const int length = static_cast<int>(Word.size());
    if (Engine::Object* card = AddCard(turn, 90))
        card->GetComponent<WordCard>()->FetchWord(Word, ShouldAddPoint ? length : 0);
    if (ShouldAddPoint) {
        AddPoint(turn, length, AddPointMode::Sum);
        if (AddPointAction) AddPointAction(turn, length);
    }
    ClearKeyboard();
}

// With ignoreAddWord the card still shows its points but the total stays put.
void GameFlowController::AddWord(TurnSelection turn, std::u16string_view Word, bool ShouldAddPoint,
                                 bool ignoreAddWord, std::optional<int> point) {
    const int length = static_cast<int>(Word.size());
    if (Engine::Object* card = AddCard(turn, 130))
        card->GetComponent<WordCard>()->FetchWord(Word, ShouldAddPoint ? point.value_or(length) : 0);
    if (ShouldAddPoint && !ignoreAddWord) AddPoint(turn, length, AddPointMode::Sum);
    ClearKeyboard();
}

// Sum adds to the number on the label, Force replaces it: with "12" shown, 4 gives "16" or "4".
void GameFlowController::AddPoint(TurnSelection turn, int TextCount, AddPointMode addPointMode) {
    Engine::Text* text = turn == TurnSelection::Mine ? MinePointText : OtherPointText;
    if (!text) return;
    const int value = addPointMode == AddPointMode::Sum ? ShownNumber(text) + TextCount : TextCount;
    text->text = std::to_string(value);
}

int GameFlowController::Score(TurnSelection turn) const {
    return ShownNumber(turn == TurnSelection::Mine ? MinePointText : OtherPointText);
}

size_t GameFlowController::CardCount(TurnSelection turn) const {
    Engine::Object* holder = turn == TurnSelection::Mine ? MineTextHolder : OtherTextHolder;
    return holder ? holder->ChildCount() : 0;
}

void GameFlowController::ChangeTurn(TurnSelection turn) {
    // A turn after a result (a rematch on the same board) shows the badge again.
    if (over_) {
        over_ = false;
        if (Engine::Object* badge = gameObject()->Find("GamePanel")) badge->SetActive(true);
    }
    if (MineTurnText) MineTurnText->text = MineTurnBadge;
    // Undoes the highlight of ShowLetterChoice. The saved look is kept for the next one.
    if (KeyboardRuleText && ruleLook_) {
        KeyboardRuleText->color = ruleLook_->first;
        KeyboardRuleText->bold = ruleLook_->second;
    }
    PanelCommand(turn == TurnSelection::Other ? "GamePanel.Turn.true" : "GamePanel.Turn.false");
}

void GameFlowController::ShowLetterChoice() {
    if (over_) return;
    if (MineTurnText) MineTurnText->text = LetterChoiceBadge;
    if (KeyboardRuleText) {
        // Saved once: a second call before ChangeTurn would otherwise store the highlight as the
        // normal look.
        if (!ruleLook_) ruleLook_.emplace(KeyboardRuleText->color, KeyboardRuleText->bold);
        KeyboardRuleText->color = LetterChoiceRuleColor;
        KeyboardRuleText->bold = true;
    }
    PanelCommand("GamePanel.Turn.false");
}

void GameFlowController::SetKeyboardRule(const std::string& rule) {
    if (KeyboardRuleText) KeyboardRuleText->text = rule;
}

// excludedChars is handed over here, so a new set from SetExcludedChars reaches the keyboard with
// the next call.
void GameFlowController::SetKeyboardBtnInteractable(bool isMine) {
    if (KeyboardController::Instance) KeyboardController::Instance->EnableKeyboard(isMine, excludedChars);
    if (SendBtn) SendBtn->interactable = isMine;
}

void GameFlowController::SetExcludedChars(std::optional<std::vector<char16_t>> chars) {
    excludedChars = std::move(chars);
}

// Sets the length and fills the slider; the ticking comes from runWordTimer. The length is kept
// even without a slider.
void GameFlowController::StartTimer(float timer) {
    EachStageTime = timer;
    if (!WordTimer) return;
    WordTimer->maxValue = timer;
    WordTimer->minValue = 0;
    WordTimer->SetValue(timer);
}

void GameFlowController::Refill() {
    if (!WordTimer) return;
    WordTimer->maxValue = EachStageTime;
    WordTimer->minValue = 0;
    WordTimer->SetValue(EachStageTime);
}

// Only refills the slider: a running task goes on ticking. StopClock is what silences it.
void GameFlowController::StopTimer() { Refill(); }

void GameFlowController::ResetTimer() { Refill(); }

// Takes the share timeScale off the remaining time: at 0.2 a value of 10 becomes 8, at 0 nothing
// changes. Callers check WordTimer first.
void GameFlowController::Ease() {
    const float c = std::clamp(timeScale, 0.0f, 1.0f);
    if (c > 0) WordTimer->SetValue(WordTimer->value() * (1 - c));
}

// The repeating callback and timerTask_ share the task, so clearing alive through timerTask_
// silences the callback. The first tick comes after one second.
void GameFlowController::runWordTimer(std::function<void()> onEnded, float) {
    auto task = std::make_shared<TimerTask>();
    task->onEnded = std::move(onEnded);
    timerTask_ = task;
    if (WordTimer && WordTimer->value() >= 0) Ease();
    InvokeRepeating(1.0f, 1.0f, [this, task] { Tick(task); });
}

void GameFlowController::Tick(const std::shared_ptr<TimerTask>& task) {
    if (!task->alive || !WordTimer) return;
    const float value = WordTimer->value() - 1;
    WordTimer->SetValue(value);
    if (value <= 0) {
        // The refill precedes the callback, so it cannot overwrite a new length or a stop that the
        // callback sets.
        Refill();
        // A five-second turn is the letter-choice window: running out only refills it.
        if (EachStageTime != 5 && task->onEnded) task->onEnded();
    }
    if (WordTimer->value() >= 0)
        Ease();
    else
        task->alive = false;
}

float GameFlowController::SecondsLeft() const {
    // Without easing the ticks count whole seconds from the turn's start on their own rhythm, so the
    // value rounded up is exactly the whole seconds left until the turn runs out.
    return WordTimer ? std::max(0.0f, WordTimer->value()) : 0.0f;
}

void GameFlowController::StopClock(bool ranOut) {
    // Inside onEnded the slider has already been refilled, so SecondsLeft would report a full
    // turn; ranOut forces 0 instead.
    const float left = ranOut ? 0 : SecondsLeft();
    if (timerTask_) timerTask_->alive = false;
    if (WordTimer) WordTimer->SetValue(left);
}

void GameFlowController::SetResultReason(const std::string& text) {
    for (Engine::Text* reason : ResultReasonTexts) {
        if (!reason) continue;
        reason->text = text;
        reason->gameObject()->SetActive(!text.empty());
    }
}

void GameFlowController::Update() {
    if (!WordTimer || !TimerSecondsText) return;
    const float left = SecondsLeft();
    // Rounded up, so 4.2 seconds shows 5 and 0 appears only when no time is left.
    TimerSecondsText->text = std::to_string(static_cast<int>(std::ceil(left)));
    const bool warn = !over_ && left <= WarningSeconds;
    TimerSecondsText->color = warn ? WarningColor : Engine::Color{0.11f, 0.14f, 0.25f, 1};
    if (!TimerFill) return;
    if (warn) {
        // The normal colour is saved on the first warning frame only, since later frames would
        // save the warning colour. Clearing it on restore lets the next warning save afresh.
        if (!fillColor_) fillColor_ = TimerFill->color;
        TimerFill->color = WarningColor;
    } else if (fillColor_) {
        TimerFill->color = *fillColor_;
        fillColor_.reset();
    }
}

void GameFlowController::SetWinner(bool IamWinner) {
    // The duel is over: the timer stops and nobody's turn is shown behind the result.
    over_ = true;
    // After an earlier StopClock(true) the slider stands at 0, and this call keeps that 0.
    StopClock(false);
    const std::string score = "امتیاز شما " + std::to_string(Score(TurnSelection::Mine)) + "   حریف " +
                              std::to_string(Score(TurnSelection::Other));
    for (Engine::Text* text : ResultScoreTexts)
        if (text) text->text = score;
    if (Engine::Object* badge = gameObject()->Find("GamePanel")) badge->SetActive(false);
    if (IamWinner) {
        PanelCommand("WinLosePanel.Lose.false");
        PanelCommand("WinLosePanel.Win.true");
    } else {
        PanelCommand("WinLosePanel.Win.false");
        PanelCommand("WinLosePanel.Lose.true");
    }
}

void GameFlowController::ShowRefusal(const std::string& text) {
    if (!RefusalText || text.empty()) return;
    RefusalText->text = text;
    RefusalText->gameObject()->SetActive(true);
    // Numbers this refusal so an older timer cannot hide a newer text: if a second refusal comes
    // before the first timer fires, that timer holds 1, finds 2 and does nothing.
    const uint64_t shown = ++refusalsShown_;
    Invoke(RefusalSeconds, [this, shown] {
        if (shown == refusalsShown_ && RefusalText) RefusalText->gameObject()->SetActive(false);
    });
}

void GameFlowController::SendRematchNotif() { PanelCommand("WinLosePanel.SendRematch.true"); }

void GameFlowController::SetLastLetter(std::u16string lastChar) { LastChar = std::move(lastChar); }

void GameFlowController::SetProfileAvatar(const std::string& index, TurnSelection who) {
    Engine::Image* image = who == TurnSelection::Mine ? MineProfile : OtherProfile;
    if (!image || !AvatarManager::Instance) return;
    image->sprite = AvatarManager::Instance->ReturnAvatar(index);
    image->SetNativeSize();
}

void GameFlowController::SetRank(TurnSelection turn, int rank) {
    Engine::Text* text = turn == TurnSelection::Mine ? MineRank : OtherRank;
    if (text) text->text = std::to_string(rank);
}

void GameFlowController::SubmitWord(Engine::Text* Word) {
    // Held as a copy, because AddWord clears the keyboard's word before w goes into UsedWords.
    const std::u16string w = KeyboardController::Instance ? KeyboardController::Instance->CurrentWord() : u"";
    // A repeated word gets no card and no points, but the input is still cleared.
    if (std::find(UsedWords.begin(), UsedWords.end(), w) == UsedWords.end()) {
        AddWord(TurnSelection::Mine, w, true, false, std::nullopt);
        UsedWords.push_back(w);
        // When HandOnLetter answers 0, LastChar keeps its earlier value.
        if (const char16_t next = Rules::HandOnLetter(w); next != 0) LastChar = std::u16string(1, next);
    }
    ClearKeyboard();
    if (Word) Word->text.clear();
}

}  // namespace Brenvo::Controllers
