#pragma once
// The word rules of a duel, the same as the offline duel's: a word is accepted when, trimmed, it is in the
// list, begins with the turn's letter (any letter for the first word), has not been played in this match,
// holds no excluded letter and is at least the minimum length. It scores its length.

#include <string>
#include <string_view>
#include <vector>

#include "server/game/WordList.h"

namespace BrenvoServer::Game {

struct TurnRules {
    char32_t firstLetter = 0;  // 0: any
    std::u32string excluded;
    int minLength = 2;
};

enum class Verdict { Accepted, NotText, TooShort, NotInList, WrongLetter, AlreadyPlayed, ExcludedLetter };
const char* VerdictName(Verdict verdict);

// The words played in a match, as the list's own copies: a match keeps its list alive, and a word is
// told apart by its address in the list.
using PlayedWords = std::vector<const std::string*>;

struct CheckedWord {
    Verdict verdict = Verdict::NotText;
    std::string word;                    // trimmed
    const std::string* entry = nullptr;  // the list's copy, when accepted
    int points = 0;                      // its length in 16-bit units
    char32_t lastLetter = 0;             // the next turn's letter
};

CheckedWord CheckWord(const WordList& list, const PlayedWords& played, const TurnRules& rules,
                      std::string_view word);

}  // namespace BrenvoServer::Game
