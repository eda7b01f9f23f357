#include "tools/duel/DuelSession.h"

#include <atomic>
#include <chrono>
#include <iostream>
#include <memory>
#include <mutex>
#include <ostream>
#include <thread>

#include "app/GameScene.h"
#include "app/Headless/DuelAutoPlayer.h"
#include "core/Board/GameFlowController.h"
#include "core/Duel/AIFlowController.h"
#include "core/Duel/DuelRandom.h"
#include "core/Keyboard/KeyboardController.h"
#include "core/Keyboard/LetterTyper.h"
#include "core/Keyboard/WordCard.h"
#include "engine/Animator.h"
#include "engine/Dispatcher.h"
#include "engine/Runtime.h"
#include "engine/Strings.h"
#include "engine/Task.h"
#include "engine/Ui.h"
#include "engine/UiDriver.h"
#include "scenedata/SceneDataHolder.h"
#include "wordrules/WordText.h"

namespace Brenvo::Tools {

using Controllers::AIFlowController;
using Controllers::GameFlowController;
using Controllers::KeyboardController;
using Controllers::LetterTyper;
using Enums::TurnSelection;

namespace {

AIFlowController& Duel() { return *AIFlowController::instance; }
GameFlowController& Board() { return *GameFlowController::Instance; }
KeyboardController& Keys() { return *KeyboardController::Instance; }

std::string Utf8(std::u16string_view s) { return Engine::Utf16ToUtf8(s); }

struct Card {
    std::string word, points;
};

std::vector<Card> Column(TurnSelection side) {
    std::vector<Card> cards;
    Engine::Object* holder = side == TurnSelection::Mine ? Board().MineTextHolder : Board().OtherTextHolder;
    for (const auto& child : holder->children()) {
        auto* card = child->GetComponent<Controllers::WordCard>();
        cards.push_back({card->Wordtext->text, card->PointText->text});
    }
    return cards;
}

bool PanelFlag(const char* param) {
    Engine::Object* panel = Engine::Runtime::Current().Find("WinLosePanel");
    return panel && panel->GetComponent<Engine::Animator>()->GetBool(param);
}

// Confirms a tutorial box, if one is open.
void ConfirmTutorial(std::ostream& out) {
    Engine::Object* box = Engine::Runtime::Current().Find("MessageBoxCustom");
    if (!box) return;
    if (Engine::Object* text = box->FindDeep("Text"))
        out << "  " << text->GetComponent<Engine::Text>()->text << "\n";
    Engine::UiDriver::TryPress("YesBtn");
}

// "?" at the prompt: the hint search writes a word into the entry; an empty line sends it.
Engine::Task<void> ShowHint() {
    const std::u16string word = co_await Duel().findWord(std::u16string(1, Duel()._firstChar));
    if (!AIFlowController::instance) co_return;
    Keys().CurrentWord(word);
    if (word.empty())
        std::cout << "no word found\n";
    else
        std::cout << "hint: " << Utf8(word) << "   (press enter to send it)\n";
    std::cout << std::flush;
}

LetterTyper* KeyFor(char16_t letter) {
    for (LetterTyper* key : Keys().letters)
        if (!key->isBackspace && key->EffectiveLetter() == letter) return key;
    return nullptr;
}

}  // namespace

// What was last shown, so only changes are printed: every new card as one line, then the scores,
// the timer and the letter the next word must start with; the interactive view also redraws the last
// rows of both columns.
struct DuelSession::View {
    bool columns = true;
    size_t mine = 0, other = 0;
    TurnSelection turn = TurnSelection::Mine;
    bool choosing = false;
    bool started = false;
    char16_t chosen = 0;  // the letter picked in the last letter-choice window

    // Called every frame: a letter chosen in the window is only visible while the window lasts.
    void Observe() {
        if (Duel().ChoosingLetter()) chosen = Duel()._firstChar;
    }
    bool Changed() const {
        return Board().CardCount(TurnSelection::Mine) != mine ||
               Board().CardCount(TurnSelection::Other) != other || Duel().turn != turn ||
               Duel().ChoosingLetter() != choosing || Duel().GameStarted() != started;
    }
    static std::string Letter(char16_t c) {
        return c == 0 ? std::string("any") : c == u' ' ? std::string("(space)") : Utf8(std::u16string(1, c));
    }
    // The letter the side to move must start with. While the computer thinks its word is already
    // recorded, so the chain shows the player's next letter; show the computer's instead.
    std::string NextLetter(const std::vector<Card>& you) const {
        if (Duel().turn == TurnSelection::Other && !Duel().ChoosingLetter() &&
            Duel().currentMode == Enums::offlineGameMode::LimitNextLetter)
            return Letter(chosen);
        if (Duel().turn == TurnSelection::Other && !Duel().ChoosingLetter() && !you.empty()) {
            const std::u16string last(Brenvo::Rules::Trim(Engine::Utf8ToUtf16(you.back().word)));
            if (!last.empty()) return Letter(last.back());
        }
        return Letter(Duel()._firstChar);
    }
    void Show(std::ostream& out) {
        const auto you = Column(TurnSelection::Mine);
        const auto them = Column(TurnSelection::Other);
        for (size_t i = mine; i < you.size(); ++i)
            out << "you: " << (you[i].word.empty() ? "(no word)" : you[i].word) << " " << you[i].points
                << "\n";
        for (size_t i = other; i < them.size(); ++i)
            out << "computer: " << (them[i].word.empty() ? "(no word)" : them[i].word) << " "
                << them[i].points << "\n";
        mine = you.size();
        other = them.size();
        turn = Duel().turn;
        choosing = Duel().ChoosingLetter();
        started = Duel().GameStarted();
        if (!started) return;
        if (columns) {
            const size_t rows = std::max(you.size(), them.size());
            out << "  you                     | computer (" << Duel().botName.name << ")\n";
            for (size_t i = rows > 6 ? rows - 6 : 0; i < rows; ++i) {
                const std::string left =
                    i < you.size() ? (you[i].word.empty() ? "-" : you[i].word) + " " + you[i].points : "";
                const std::string right =
                    i < them.size() ? (them[i].word.empty() ? "-" : them[i].word) + " " + them[i].points : "";
                const size_t width = Engine::Utf8ToUtf16(left).size();
                out << "  " << left << std::string(width < 24 ? 24 - width : 1, ' ') << "| " << right << "\n";
            }
        }
        out << "score " << Board().Score(TurnSelection::Mine) << " : " << Board().Score(TurnSelection::Other)
            << " (target " << Duel().maxPoint << ")   timer " << static_cast<int>(Board().WordTimer->value())
            << " s   next letter: " << NextLetter(you) << "\n";
        if (Duel().isEnded || !columns) return;
        if (choosing)
            out << "choose the computer's next letter (one letter, 5 s)\n";
        else if (turn == TurnSelection::Mine)
            out << "your turn > ";
        else
            out << "the computer is thinking ...\n";
    }
};

DuelSession::DuelSession(std::ostream& out, bool autoplay) : out_(out), autoplay_(autoplay) {}

bool DuelSession::Run(const DataHolder::Intent& intent) {
    App::RegisterGameScene();
    DataHolder::SceneDataHolder::SetIntent(intent);
    Engine::Runtime& runtime = Engine::Runtime::Current();
    runtime.LoadScene("GameScene");
    runtime.Frame(0);
    if (!AIFlowController::instance || Duel().SetupFailed())
        throw std::runtime_error("the duel could not start (see the log in the data folder)");
    View view;
    view.columns = !autoplay_;
    return autoplay_ ? RunAutoplay(view) : RunInteractive(view);
}

// The end: the duel is over once the win or lose panel shows (a win or loss shows it a moment later).
static std::optional<bool> Outcome() {
    if (!Duel().isEnded) return std::nullopt;
    if (PanelFlag("Win")) return true;
    if (PanelFlag("Lose")) return false;
    return std::nullopt;
}

bool DuelSession::RunAutoplay(View& view) {
    Engine::Runtime& runtime = Engine::Runtime::Current();
    constexpr double limit = 4 * 3600;  // game seconds; a duel of two stuck sides would never end
    auto* player = runtime.CreateObject("[Player]")->AddComponent<App::DuelAutoPlayer>();
    player->chooseLettersWithWords = true;
    // Like a person, the player takes a while: a whole number of seconds, up to a second short of the
    // turn's length (the word is typed and sent on the frames after).
    player->thinkSeconds = [](const std::u16string&) {
        const int longest = std::max(1, static_cast<int>(Duel().eachStageTimer) - 1);
        return static_cast<double>(Duel::DuelRandom::Range(1, longest));
    };
    while (runtime.time() < limit) {
        ConfirmTutorial(out_);
        player->Advance(0.25f);
        view.Observe();
        if (view.Changed()) view.Show(out_);
        if (auto won = Outcome()) return *won;
    }
    out_ << "the duel did not end within " << static_cast<int>(limit) << " s of game time\n";
    return Duel().mePoint > Duel().OtherPoint;
}

bool DuelSession::RunInteractive(View& view) {
    Engine::Runtime& runtime = Engine::Runtime::Current();
    // Standard input is read on its own thread so frames keep running while the player types.
    std::thread([] {
        std::string line;
        while (std::getline(std::cin, line)) {
            Engine::Dispatcher::Main().Post([line] {
                if (!AIFlowController::instance) return;
                const std::u16string text = Engine::Utf8ToUtf16(line);
                if (line == "q" || line == "quit") {
                    Engine::UiDriver::TryPress("Canvas/MainPanel/Banner/CloseBtn");
                    Engine::UiDriver::TryPress("YesBtn");
                    return;
                }
                if (Duel().ChoosingLetter()) {
                    LetterTyper* key = text.size() == 1 ? KeyFor(text[0]) : nullptr;
                    if (!key || !key->Interactable()) {
                        std::cout << "not a letter of the keyboard\n";
                        return;
                    }
                    key->btn->Click();
                    std::cout << "the computer must start with " << line << "\n";
                    return;
                }
                if (Duel().turn != TurnSelection::Mine || Duel().onceSend || !Duel().GameStarted()) {
                    std::cout << "wait for your turn\n";
                    return;
                }
                if (line == "?") {
                    Engine::Spawn(ShowHint(), "hint");
                    return;
                }
                // The send button follows the entry on the next frame; press it then. An empty line
                // sends what the entry holds (a hint).
                if (!text.empty()) Keys().CurrentWord(text);
                Engine::Dispatcher::Main().Post([line, before = Board().CardCount(TurnSelection::Mine)] {
                    if (!AIFlowController::instance) return;
                    if (!Board().SendBtn->Click())
                        std::cout << "too short to send\n";
                    else if (Board().CardCount(TurnSelection::Mine) == before)
                        std::cout << "not accepted: " << line << "\n";
                });
            });
        }
        // Input closed: the duel runs on to its end.
    }).detach();

    out_ << "type a word and press enter; ? asks for a hint; q leaves the duel\n" << std::flush;
    auto last = std::chrono::steady_clock::now();
    while (true) {
        const auto now = std::chrono::steady_clock::now();
        const float dt = std::chrono::duration<float>(now - last).count();
        last = now;
        runtime.Frame(dt);
        ConfirmTutorial(out_);
        view.Observe();
        if (view.Changed()) {
            view.Show(out_);
            out_ << std::flush;
        }
        if (auto won = Outcome()) return *won;
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
}

}  // namespace Brenvo::Tools
