#pragma once
// The rule state of an offline duel and the check every word must pass: in the list, not yet played,
// chained to the previous word, free of excluded letters, and the fixed end letter and prefix when a
// set-up gives them. The offline duel controller is built on it; the searches read the same state.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "wordrules/Judgement.h"
#include "wordrules/UsedWordList.h"
#include "wordrules/WordList.h"

namespace Brenvo::Rules {

class WordRules {
public:
    WordList selectedWords;   // the duel's list, in the duel's order
    UsedWordList usedWords;   // every accepted word, trimmed, in order
    char16_t _firstChar = 0;  // the next word must begin with it; 0 = free
    char16_t _startChar = 0;  // fixed start letter for every next word; 0 = none
    char16_t _endChar = 0;    // fixed end letter; 0 = none
    std::optional<std::vector<char16_t>> _excludedChars;
    std::optional<std::u16string> _startWordConstant;  // required prefix
    float wordCountLimit = -1;  // minimum length for the searches and the send button; -1 = none

    // True when `word` (trimmed) is acceptable now. Unless `justCheck`, an accepted word is recorded:
    // appended to usedWords and its last letter (or _startChar) becomes the next start letter.
    bool CheckWord(std::u16string_view word, bool justCheck);
    // The reason CheckWord refused `word` (trimmed), or None when it would accept it now.
    Refusal Judge(std::u16string_view word) const;

    // The opponent's choice: the position in selectedWords of the first word, in the list's order, that
    // starts with _firstChar (when set), is at least wordCountLimit long (when set), is no longer than
    // previousWordCount on an easy level (when it is not -1), and passes CheckWord. Nothing is recorded.
    std::optional<size_t> FindOpponentWord(bool isHard, int previousWordCount) const;

    // The hint search over this state (see Hints::FindHintWord).
    std::u16string FindHintWord(std::u16string_view startChar) const;

    // This state as the judgement reads it (valid while this object is not changed).
    Turn AsTurn() const;

private:
    bool Acceptable(std::u16string_view trimmed) const { return Refused(trimmed) == Refusal::None; }
    Refusal Refused(std::u16string_view trimmed) const;
};

}  // namespace Brenvo::Rules
