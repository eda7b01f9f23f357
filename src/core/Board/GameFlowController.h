#pragma once
// The duel board: the state of one duel as the player sees it (two columns of word cards, two scores,
// the rule line, the turn timer, whose turn it is, the win/lose panel) and the operations both duel
// flows call to change it. It decides nothing itself: it adds cards, keeps scores, runs the timer and
// reports expiry to whichever flow started the timer.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/Board/BoardEnums.h"
#include "core/Rules/TurnSelection.h"
#include "engine/Math.h"
#include "engine/Object.h"

namespace Engine {
class Button;
class GridLayoutGroup;
class Image;
class Slider;
class Template;
class Text;
}  // namespace Engine

namespace Brenvo::Controllers {

class GameFlowController : public Engine::Component {
public:
    using TurnSelection = Enums::TurnSelection;
    using AddPointActionFn = std::function<void(TurnSelection, int)>;

    std::optional<std::vector<char16_t>> excludedChars;  // handed to the keyboard when it is enabled

    static GameFlowController* Instance;

    Enums::GameFlowType gameFlowType = Enums::GameFlowType::Ai;
    float EachStageTime = 30;
    Engine::Button* SendBtn = nullptr;
    std::u16string LastChar;
    Engine::Slider* WordTimer = nullptr;
    Engine::Text* TimerSecondsText = nullptr;     // the seconds left, beside the bar
    Engine::Image* TimerFill = nullptr;           // the bar's fill, warning-coloured near the end
    std::vector<Engine::Text*> ResultScoreTexts;  // the final score on the win and lose panels
    Engine::Text* KeyboardRuleText = nullptr;
    Engine::Text* MineTurnText = nullptr;  // the badge of the player's turn
    // The height of a word column in canvas units: cards fill it from the top, and only once they reach
    // its bottom do the first ones move up out of view (0: unknown, each card from the sixth moves them).
    float columnHeight = 0;
    Engine::Text* MinePointText = nullptr;
    Engine::Text* OtherPointText = nullptr;
    const Engine::Template* MineWordCardTemplate = nullptr;
    const Engine::Template* OtherWordCardTemplate = nullptr;
    Engine::Object* MineTextHolder = nullptr;  // a grid; its top inset scrolls the column
    Engine::Object* OtherTextHolder = nullptr;
    Engine::Image* MineProfile = nullptr;
    Engine::Image* OtherProfile = nullptr;
    Engine::Text* MineRank = nullptr;
    Engine::Text* OtherRank = nullptr;
    std::vector<std::u16string> UsedWords;
    float timeScale = 0;                  // easing of the timer display, 0..1
    Engine::Text* RefusalText = nullptr;  // says briefly why a word was refused

    void Awake() override;
    void OnDestroy() override;

    // Adds a card; when ShouldAddPoint scores the word's length and reports it through AddPointAction.
    void AddWord(TurnSelection turn, std::u16string_view Word, const AddPointActionFn& AddPointAction,
                 bool ShouldAddPoint);
    // Adds a card showing `point` (or the length); scores the length only when ShouldAddPoint and not
    // ignoreAddWord.
    void AddWord(TurnSelection turn, std::u16string_view Word, bool ShouldAddPoint, bool ignoreAddWord,
                 std::optional<int> point = std::nullopt);
    void AddPoint(TurnSelection turn, int TextCount, Enums::AddPointMode addPointMode);
    void ChangeTurn(TurnSelection turn);
    // While the player chooses the opponent's first letter the player's badge says so.
    void ShowLetterChoice();
    static constexpr const char* MineTurnBadge = "نوبت شما";
    static constexpr const char* LetterChoiceBadge = "انتخاب حرف با شما";
    static constexpr Engine::Color LetterChoiceRuleColor{0.31f, 0.42f, 0.93f, 1};
    void SetKeyboardRule(const std::string& rule);
    void SetKeyboardBtnInteractable(bool isMine);
    void SetExcludedChars(std::optional<std::vector<char16_t>> chars);
    void StartTimer(float timer);
    void StopTimer();
    void ResetTimer();
    // Starts the repeating one-second timer task; `onEnded` is called when a turn runs out.
    void runWordTimer(std::function<void()> onEnded, float time);
    // The seconds left in the turn, as the screen shows them rounded up.
    float SecondsLeft() const;
    // The duel ended: the clock stops where it is, or at 0 when the turn ran out, and never refills.
    void StopClock(bool ranOut);
    // A line on the result panels that says why the duel ended ("" hides it).
    void SetResultReason(const std::string& text);
    std::vector<Engine::Text*> ResultReasonTexts;
    void SetWinner(bool IamWinner);
    void SendRematchNotif();
    void SetLastLetter(std::u16string lastChar);
    void SetProfileAvatar(const std::string& index, TurnSelection who);
    void SetRank(TurnSelection turn, int rank);
    void SubmitWord(Engine::Text* Word);
    // Shows why a word was refused for RefusalSeconds ("" shows nothing); a newer reason replaces it.
    void ShowRefusal(const std::string& text);
    static constexpr float RefusalSeconds = 2.5f;

    // Shown scores and the number of cards of a side (for the screen and for tests).
    int Score(TurnSelection turn) const;
    size_t CardCount(TurnSelection turn) const;
    bool TimerRunning() const { return timerTask_ != nullptr; }

    static void PanelCommand(const std::string& command);

    // The last seconds of a turn show in the warning colour.
    static constexpr float WarningSeconds = 5;
    static constexpr Engine::Color WarningColor{0.96f, 0.55f, 0.1f, 1};
    void Update() override;

private:
    struct TimerTask {
        std::function<void()> onEnded;
        bool alive = true;
    };
    Engine::Object* AddCard(TurnSelection turn, float insetStep);
    uint64_t refusalsShown_ = 0;
    void Tick(const std::shared_ptr<TimerTask>& task);
    void Ease();
    void Refill();

    std::shared_ptr<TimerTask> timerTask_;
    std::array<std::optional<float>, 2> firstTopPadding_;  // each column's top padding before any card
    // The rule line's own look, given back when a letter choice (drawn bold in the badge's colour) ends.
    std::optional<std::pair<Engine::Color, bool>> ruleLook_;
    bool over_ = false;                       // the result is shown: the timer and the turn badge are done
    std::optional<Engine::Color> fillColor_;  // the fill's own colour, kept while it warns
};

}  // namespace Brenvo::Controllers
