/*
 * Runs the hint button from click to written word: read the stock, spend one hint, search the
 * current duel and hand the result to the keyboard. Online and offline duels differ in where the
 * played-word count, start letter and search come from, and each step picks its source by the
 * screen's mode. The stock and the online duel are reached through static hooks that others
 * install, while a repeating refresh keeps the count label and the panel's visibility current.
 */
#include "core/Hints/HelpController.h"

#include "core/Duel/AIFlowController.h"
#include "core/Duel/SceneParams.h"
#include "core/Keyboard/KeyboardController.h"
#include "engine/Log.h"
#include "engine/Ui.h"
#include "ui/GameSoundController.h"
#include "ui/MessageBoxesController.h"

namespace Brenvo::Controllers {

HelpController* HelpController::Instance = nullptr;

void HelpController::Awake() { Instance = this; }

void HelpController::Start() {
    if (helpBarBtn) {
        // Clearing first keeps a single listener on the button, so one click cannot start the hint
        // twice.
        helpBarBtn->onClick.RemoveAllListeners();
        helpBarBtn->onClick.AddListener([this] { UseHelpWord(); });
    }
    ShowPanelByUsedWords();
    InvokeRepeating(0, 2, [this] { Engine::Spawn(*this, fetchHelp(), "HelpController.fetchHelp"); });
}

void HelpController::OnDestroy() {
    // If another controller has already taken over Instance, destroying this one must not clear
    // it.
    if (Instance == this) Instance = nullptr;
}

bool HelpController::IsOnline() const { return Duel::IsOnlineScreen(); }

// Without a running duel or an installed hook the count is 0, which keeps the panel hidden.
int HelpController::UsedWordCount() const {
    if (IsOnline()) return Online.usedWordCount ? Online.usedWordCount() : 0;
    return AIFlowController::instance ? AIFlowController::instance->GetUesedWordS() : 0;
}

void HelpController::ShowPanelByUsedWords() {
    // The repeating refresh runs while the panel is hidden, so it brings the panel back itself.
    if (helpObject) helpObject->SetActive(UsedWordCount() > 0);
}

Engine::Task<int> HelpController::GetCurrentHelp() {
    if (!Stock.count) co_return 0;
    co_return co_await Stock.count();
}

void HelpController::SubtractHelp() {
    if (Stock.spend) Stock.spend();
}

Engine::Task<void> HelpController::fetchHelp() {
    const int count = co_await GetCurrentHelp();
    currentHelp = count;
    ShowPanelByUsedWords();
    if (leftHelpCountText) leftHelpCountText->text = std::to_string(currentHelp);
}

// The flag goes straight to interactable: true enables the button and false disables it.
void HelpController::DisableHelpBtn(bool state) {
    if (helpBarBtn) helpBarBtn->interactable = state;
}

// The price rises as hints run out: 3 left costs 20, 2 left 40 and 1 left 60. Any other count
// returns 0 and leaves the old price text standing, while the count label is still updated.
int HelpController::refreshPrice() {
    int price = 0;
    switch (leftCount) {
        case 3:
            price = 20;
            break;
        case 2:
            price = 40;
            break;
        case 1:
            price = 60;
            break;
        default:
            break;
    }
    if (price > 0 && priceText) priceText->text = std::to_string(price);
    if (leftHelpCountText) leftHelpCountText->text = std::to_string(leftCount);
    return price;
}

void HelpController::UseHelpWord() {
    if (hasClicked) return;
    // Set before the task starts, because the task can wait across frames and a second click
    // meanwhile would spend another hint.
    hasClicked = true;
    Engine::Spawn(*this, UseHelpWordAsync(), "HelpController.UseHelpWord");
}

Engine::Task<void> HelpController::UseHelpWordAsync() {
    // A count that cannot be read leaves hasClicked set: the button does nothing more this duel.
    const int count = co_await GetCurrentHelp();
    currentHelp = count;
    if (currentHelp <= 0) {
        if (auto* boxes = MessageBoxesController::Instance) boxes->SetMessageBoxSingle(NoHintsText, {});
        co_return;
    }
    if (auto* sounds = GameSoundController::instance) sounds->PlaySpecificSound(Models::GameSounds::click);
    Engine::Spawn(*this, fetchHelp(), "HelpController.fetchHelp");
    SubtractHelp();

    std::u16string word;
    if (IsOnline()) {
        if (!Online.findWord) throw std::runtime_error("no online duel to search in");
        const char16_t first = Online.firstChar ? Online.firstChar() : 0;
        // A named local, not a ?: temporary inside the co_await (see the pitfalls in engine/Task.h).
        const std::u16string start = first ? std::u16string(1, first) : std::u16string();
        word = co_await Online.findWord(start);
    } else {
        AIFlowController* duel = AIFlowController::instance;
        if (!duel) throw std::runtime_error("no duel to search in");
        // A zero letter means no start letter and is passed as an empty string, not as a string
        // holding one zero character.
        const std::u16string start =
            duel->_firstChar ? std::u16string(1, duel->_firstChar) : std::u16string();
        word = co_await duel->findWord(start);
    }
    // CurrentWord replaces the whole entry line, so letters already typed are lost and an empty
    // result clears the line.
    if (auto* keys = KeyboardController::Instance) keys->CurrentWord(word);
    hasClicked = false;
}

}  // namespace Brenvo::Controllers
