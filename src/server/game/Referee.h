#pragma once
// The referee's word check: the judgement of the offline duel (wordrules/Judgement.h) on the word as
// it came over the wire (UTF-8; an ill-formed sequence reads as U+FFFD). An accepted word scores its
// length in 16-bit units, the way the client counts it.

#include <string>
#include <string_view>
#include <vector>

#include "server/game/WordList.h"
#include "wordrules/Judgement.h"
#include "wordrules/UsedWordList.h"

namespace BrenvoServer::Game {

struct TurnRules {
    char16_t firstLetter = 0;  // 0: any
    std::vector<char16_t> excluded;
    int minLength = 1;  // game.json's minWordLength
};

// The words played in a match, trimmed.
using PlayedWords = Brenvo::Rules::UsedWordList;

struct CheckedWord {
    Brenvo::Rules::Refusal refusal = Brenvo::Rules::Refusal::NotInList;
    std::u16string word;      // trimmed
    int points = 0;           // when accepted: its length in 16-bit units
    char16_t nextLetter = 0;  // when accepted: the letter it hands on (wordrules/ChainLetter.h); 0 = any
};

CheckedWord CheckWord(const WordList& list, const PlayedWords& played, const TurnRules& rules,
                      std::string_view word);

}  // namespace BrenvoServer::Game
