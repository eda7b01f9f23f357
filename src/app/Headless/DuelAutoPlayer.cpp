/*
 * Plays duels without a person: on its own turn it finds a word, puts it on the keyboard and
 * presses send. Update hands over to PlayOnline when a network duel exists, and otherwise also
 * handles the tutorial box and the letter choice. The search is a coroutine that can span many
 * frames, so turn serials are kept to discard a word that arrives too late. Typing and sending
 * happen in different frames, tracked by typedSerial_ and typedFrame_. Advance steps the frames
 * and holds game time still during a search.
 */
#include "app/Headless/DuelAutoPlayer.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "core/Duel/AIFlowController.h"
#include "core/Duel/DuelRandom.h"
#include "core/Keyboard/KeyboardController.h"
#include "core/Keyboard/LetterTyper.h"
#include "engine/Dispatcher.h"
#include "engine/Runtime.h"
#include "engine/Ui.h"
#include "engine/UiDriver.h"
#include "online/Duel/NetworkGameFlowController.h"

namespace Brenvo::App {

namespace {

using Controllers::AIFlowController;
using Enums::TurnSelection;

// Shared by Update and TypeWord, so a word typed after a delay must meet the same conditions as
// the start of the turn.
bool PlayersTurn(const AIFlowController& duel) {
    return duel.GameStarted() && !duel.isEnded && duel.turn == TurnSelection::Mine && !duel.onceSend &&
           !duel.ChoosingLetter();
}

}  // namespace

void DuelAutoPlayer::Update() {
    if (Network::NetworkGameFlowController::Instance) {
        PlayOnline();
        return;
    }
    AIFlowController* duel = AIFlowController::instance;
    if (!duel || duel->SetupFailed() || duel->isEnded) return;
    // A new serial means another duel has begun, so the per-duel state is cleared. turnSerial_
    // keeps counting, which prevents turn numbers from being reused between duels.
    if (duel->serial() != duelSerial_) {
        duelSerial_ = duel->serial();
        wasMine_ = false;
        typedSerial_ = 0;
        choiceMade_ = false;
    }
    if (!duel->GameStarted()) {
        // The tutorial box holds the start until its button is pressed.
        Engine::UiDriver::TryPress("YesBtn");
        return;
    }
    if (duel->ChoosingLetter()) {
        if (!choiceMade_ && chooseLetters) ChooseLetter();
        // Set even when no key was pressed, so each choice gets one attempt; it is cleared once
        // the choosing is over.
        choiceMade_ = true;
        return;
    }
    choiceMade_ = false;
    const bool mine = PlayersTurn(*duel);
    // Counts a turn only when it begins: if the turn is ours from frame 10 to 50, the number rises
    // once, at frame 10.
    if (mine && !wasMine_) ++turnSerial_;
    wasMine_ = mine;
    if (!mine) return;
    if (typedSerial_ == turnSerial_) {
        // Pressed once the duel has had a frame step after the typing, which enables send.
        if (Engine::Runtime::Current().frameCount() > typedFrame_ && duel->sendBtn &&
            duel->sendBtn->Click()) {
            // Cleared only after an accepted click; until then the next frame tries again.
            typedSerial_ = 0;
            ++wordsSent;
        }
        return;
    }
    // playedSerial_ allows one search per turn, so neither a sent word nor an empty result starts
    // another. searching_ keeps a new search from overlapping one left from an earlier turn.
    if (!searching_ && playedSerial_ != turnSerial_) {
        playedSerial_ = turnSerial_;
        Engine::Spawn(*this, FindWord(turnSerial_), "DuelAutoPlayer");
    }
}

void DuelAutoPlayer::PlayOnline() {
    auto* duel = Network::NetworkGameFlowController::Instance;
    if (duel->Ended() || !duel->MyTurn() || duel->isOnceSend || searching_) return;
    if (typedSerial_ != 0) {
        // Pressed once the duel has had a frame step after the typing, which enables send.
        if (Engine::Runtime::Current().frameCount() <= typedFrame_) return;
        // The duel and turn must still be those the word was found for. Unlike the offline path
        // this is a single attempt, as typedSerial_ is cleared below whatever the click returned.
        if (onlineDuel_ == duel->Serial() && onlineTurn_ == duel->TurnSerial() && duel->sendButton &&
            duel->sendButton->Click())
            ++wordsSent;
        typedSerial_ = 0;
        return;
    }
    // The remembered pair of duel and turn marks this turn as already searched.
    if (onlineDuel_ == duel->Serial() && onlineTurn_ == duel->TurnSerial()) return;
    onlineDuel_ = duel->Serial();
    onlineTurn_ = duel->TurnSerial();
    Engine::Spawn(*this, FindOnlineWord(onlineDuel_, onlineTurn_), "DuelAutoPlayer");
}

Engine::Task<void> DuelAutoPlayer::FindOnlineWord(uint64_t duelSerial, uint64_t turn) {
    searching_ = true;
    ++turnsPlayed;
    auto* duel = Network::NetworkGameFlowController::Instance;
    std::u16string word;
    if (pickWord) {
        word = pickWord();
    } else if (duel) {
        const std::u16string start =
            duel->_firstChar ? std::u16string(1, duel->_firstChar) : std::u16string();
        std::u16string found = co_await duel->findWord(start);
        word = std::move(found);
    }
    searching_ = false;
    // Fetched again because the duel may have ended or been replaced during the await; the old
    // pointer must not be used after it.
    duel = Network::NetworkGameFlowController::Instance;
    auto* keys = Controllers::KeyboardController::Instance;
    if (word.empty() || !duel || !keys || duel->Serial() != duelSerial || duel->TurnSerial() != turn)
        co_return;
    keys->CurrentWord(std::move(word));
    typedSerial_ = turn;
    typedFrame_ = Engine::Runtime::Current().frameCount();
}

Engine::Task<void> DuelAutoPlayer::FindWord(uint64_t serial) {
    searching_ = true;
    ++turnsPlayed;
    AIFlowController* duel = AIFlowController::instance;
    // A first character of 0 means no letter is set, and the search gets an empty start.
    const std::u16string start = duel->_firstChar ? std::u16string(1, duel->_firstChar) : std::u16string();
    std::u16string word;
    if (pickWord) {
        word = pickWord();
    } else {
        // Awaited into a local of its own: gcc miscompiles an await inside a conditional expression.
        std::u16string found = co_await duel->findWord(start);
        word = std::move(found);
    }
    searching_ = false;
    if (word.empty()) co_return;  // nothing to say: the turn runs out
    const double wait = thinkSeconds ? thinkSeconds(word) : 0;
    if (wait <= 0) {
        TypeWord(serial, std::move(word));
        co_return;
    }
    // The word is copied into the callback because this coroutine ends before the timer fires.
    Invoke(static_cast<float>(wait), [this, serial, word] { TypeWord(serial, word); });
}

void DuelAutoPlayer::TypeWord(uint64_t serial, std::u16string word) {
    AIFlowController* duel = AIFlowController::instance;
    auto* keys = Controllers::KeyboardController::Instance;
    // The turn may have passed during the search or the delay: a word for turn 4 is dropped once
    // turnSerial_ is 5.
    if (!duel || !keys || serial != turnSerial_ || !PlayersTurn(*duel)) return;
    keys->CurrentWord(std::move(word));
    typedSerial_ = serial;
    typedFrame_ = Engine::Runtime::Current().frameCount();
}

// Gathers the letter keys that may be chosen and clicks a random one. A key must be pressable, not
// excluded and part of the duel's alphabet; with chooseLettersWithWords at least one of the
// selected words must also start with it.
void DuelAutoPlayer::ChooseLetter() {
    AIFlowController* duel = AIFlowController::instance;
    std::vector<Controllers::LetterTyper*> keys;
    for (Controllers::LetterTyper* key : duel->letters) {
        if (!key || key->isBackspace || key->isSpace || !key->Interactable()) continue;
        const auto& excluded = duel->_excludedChars;
        if (excluded && std::find(excluded->begin(), excluded->end(), key->LetterSign) != excluded->end())
            continue;
        if (duel->alphabetChars.find(key->LetterSign) == std::u16string::npos) continue;
        if (chooseLettersWithWords && duel->selectedWords.StartingWith(key->LetterSign).empty()) continue;
        keys.push_back(key);
    }
    if (keys.empty()) return;
    // With five candidates the bounds passed are 0 and 4, the first and last index; the check
    // above keeps an empty list from giving -1.
    Controllers::LetterTyper* key =
        keys[static_cast<size_t>(Duel::DuelRandom::Range(0, static_cast<int>(keys.size()) - 1))];
    if (key->btn) key->btn->Click();
}

void DuelAutoPlayer::Advance(float frameSeconds) const {
    Engine::Runtime& runtime = Engine::Runtime::Current();
    if (!searching_) {
        runtime.Frame(frameSeconds);
        return;
    }
    // A frame of zero length lets the search progress without using up the turn's time, so the
    // result does not depend on how fast the machine searches.
    runtime.Frame(0);
    // With nothing queued for the main thread, a short sleep leaves the processor to the search
    // instead of spinning.
    if (Engine::Dispatcher::Main().Pending() == 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
}

}  // namespace Brenvo::App
