#pragma once
// The offline duel against the computer: sets the duel up from the scene parameters, runs the
// player's turns (the send button) and the opponent's (search, thinking time, move), the expiries of
// the three modes and the letter choices, and ends the duel with its panels, sounds, heart loss and
// campaign progress. One per duel screen; the rule state and the check come from WordRules.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "core/Rules/LevelRule.h"
#include "core/Rules/TurnSelection.h"
#include "core/Rules/WordRules.h"
#include "core/Rules/botInfo.h"
#include "core/Rules/offlineGameMode.h"
#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/Task.h"

namespace Engine {
class Button;
class Image;
class Text;
}  // namespace Engine

namespace Brenvo::Controllers {

class LetterTyper;

class AIFlowController : public Engine::Component, public Rules::WordRules {
public:
    using TurnSelection = Enums::TurnSelection;
    using offlineGameMode = Enums::offlineGameMode;

    static AIFlowController* instance;

    Engine::Button* sendBtn = nullptr;
    Engine::Button* closeBtn = nullptr;
    std::array<Engine::Button*, 2> rematchBtn{};  // on the win panel and on the lose panel
    std::array<Engine::Button*, 2> homehBtn{};
    Engine::Image* EmoteBtn = nullptr;       // switched off offline, with its child image
    Engine::Image* timerFill = nullptr;      // the timer bar's fill, flashed on a rejected word
    Engine::Text* coinsText = nullptr;       // the won panel's line of coins earned
    Engine::Button* nextLevelBtn = nullptr;  // the won panel's "next level"
    std::vector<LetterTyper*> letters;

    TurnSelection turn = TurnSelection::Mine;
    bool onceSend = false;
    // The letters the opponent chooses from in LimitNextLetter (no ع, غ or م).
    std::u16string alphabetChars = u"آابپتجچحخدذرزسشژثقلظطضصهگکفنیو";
    int mePoint = 0;
    int OtherPoint = 0;
    int maxPoint = 0;
    float eachStageTimer = 15;
    bool canSkip = true;
    bool isHard = false;
    int previousWordCount = -1;
    offlineGameMode currentMode = offlineGameMode::Survival;
    bool isEnded = false;
    int meFault = 0;
    int otherFault = 0;
    bool needTut = false;
    std::vector<std::u16string> _newWordTemps;
    std::string LevelName;
    std::string LevelNextName;
    std::string currentChapterName;
    std::string currentChapterIconName;
    std::string chapterNextName;
    Models::botInfo botName;
    std::string rule;
    std::string tutText;
    std::optional<Models::LevelRule> allChapterInfo;

    static constexpr Engine::Color RejectColor{0.898f, 0.08235294f, 0.3372549f, 1};
    static constexpr Engine::Color NormalColor{0.8313726f, 0.8509805f, 0.9686275f, 1};
    static constexpr const char* ChooseLetterRule = "حرف محدود شده‌ی بعدی چه باشد؟";
    static constexpr const char* LeaveQuestion = "مطمئن هستی که بری؟";
    // Why a Survival duel ended, on its result panel.
    static constexpr const char* MyTimeUpReason = "وقتت تمام شد";
    static constexpr const char* OpponentTimeUpReason = "وقت حریف تمام شد";

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    // Reads the scene parameters and prepares the duel. Throws when a required parameter is missing
    // or the word list cannot be loaded.
    void SetUp();
    void PrepareAIGame(const std::string& rule, std::vector<std::u16string> words,
                       std::optional<std::vector<char16_t>> excludedChars,
                       std::optional<std::u16string> startWordConstant, char16_t startChar, char16_t endChar,
                       int maxPoint);
    void StartGame(float time);
    void AddPlayerWord();
    void AddAIWord();
    void ApplyWordWithDelay(std::u16string word);
    void OnEnded();
    void AddEmptyWord(TurnSelection side);
    void AddPointAction(TurnSelection side, int point);
    void CheckKeyboard(TurnSelection side);
    void SetKeyRole(const std::string& role);
    void ChangeToChooseNextChar();
    void StartTimer(float timer);
    int GetUesedWordS() const { return static_cast<int>(usedWords.size()); }
    // The hint search on a worker thread; resumes on the main thread.
    Engine::Task<std::u16string> findWord(std::u16string startChar);

    // A first win of a campaign level paid `coins`: the won panel says so.
    void ShowCoinsEarned(int coins);

    bool GameStarted() const { return started_; }
    bool ChoosingLetter() const { return choosingLetter_; }
    bool SetupFailed() const { return setupFailed_; }

private:
    void WireButtons();
    void Leave();
    void Win();
    void Lose(bool costsHeart = true);
    void PlayerChoosesLetter(bool afterPlayerWord);
    void OpponentChoosesLetter();

    bool started_ = false;
    bool choosingLetter_ = false;
    bool setupFailed_ = false;
};

}  // namespace Brenvo::Controllers
