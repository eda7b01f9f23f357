#pragma once
// The word rules of a duel, the same as the offline duel's: a word is accepted when, trimmed, it is in the
// list, begins with the turn's letter (any letter for the first word), has not been played in this match,
// holds no excluded letter and is at least the minimum length. It scores its length.

#include <string>
#include <string_view>
#include <unordered_set>

#include "server/realtime/game/WordList.h"

namespace BrenvoServer::Game {

struct TurnRules {
    char32_t firstLetter = 0;  // 0: any
    std::u32string excluded;
    int minLength = 2;
};

enum class Verdict { Accepted, NotText, TooShort, NotInList, WrongLetter, AlreadyPlayed, ExcludedLetter };
const char* VerdictName(Verdict verdict);

struct CheckedWord {
    Verdict verdict = Verdict::NotText;
    std::string word;         // trimmed
    int points = 0;           // its length in 16-bit units
    char32_t lastLetter = 0;  // the next turn's letter
};

CheckedWord CheckWord(const WordList& list, const std::unordered_set<std::string>& played, const TurnRules& rules,
                      std::string_view word);

}  // namespace BrenvoServer::Game
