#pragma once
// Plays the player's side of an offline duel by itself: it closes the tutorial box, asks the hint
// search for a word on each of the player's turns, types it after a thinking time and presses send,
// and in the letter-choice window presses a random letter key. The one player of every headless run
// (tests, brenvo-duel --autoplay, brenvo-balance); it taps the screen as a player would, through the
// buttons and keys. In an online duel it plays each of the player's turns the same way, the server
// deciding.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/Object.h"
#include "engine/Task.h"

namespace Brenvo::App {

class DuelAutoPlayer : public Engine::Component {
public:
    // Seconds of game time the player takes before sending `word`; null answers at once.
    std::function<double(const std::u16string& word)> thinkSeconds;
    // When set, picks the word itself instead of asking the hint search ("" for none).
    std::function<std::u16string()> pickWord;
    // Whether to choose the opponent's next letter when asked (otherwise the last letter stays).
    bool chooseLetters = true;
    // Whether a chosen letter must start a word of the list, as a player who knows the list chooses.
    bool chooseLettersWithWords = false;

    int turnsPlayed = 0;
    int wordsSent = 0;

    void Update() override;
    // A word search runs on the worker thread (headless runs hold the clock until it answers).
    bool Searching() const { return searching_; }
    // One step of a headless run: a frame of `frameSeconds`, or, while the search runs, a frame
    // without game time, so the clock never runs ahead of the player's thinking.
    void Advance(float frameSeconds) const;

private:
    void PlayOnline();
    Engine::Task<void> FindOnlineWord(uint64_t duel, uint64_t turn);
    Engine::Task<void> FindWord(uint64_t serial);
    void TypeWord(uint64_t serial, std::u16string word);
    void ChooseLetter();

    uint64_t duelSerial_ = 0;  // the duel being played; a new one starts the turn count afresh
    uint64_t onlineDuel_ = 0;  // serial of the online duel and the last of its turns a word was looked for
    uint64_t onlineTurn_ = 0;
    uint64_t turnSerial_ = 0;    // counts the player's turns as they begin
    uint64_t playedSerial_ = 0;  // the last turn a word was looked for
    bool wasMine_ = false;
    bool choiceMade_ = false;
    bool searching_ = false;
    uint64_t typedSerial_ = 0;  // a word was typed for this turn and waits for the send press
    uint64_t typedFrame_ = 0;
};

}  // namespace Brenvo::App
