#pragma once
// The judgement of one word in a duel, the same offline and on the referee: trimmed of white space,
// it must be in the list and begin with the turn's letter, not be played yet, hold no excluded letter,
// and end with the fixed end letter and begin with the fixed prefix when the level sets them. A word
// that is refused for any of these reasons and is also short says so first.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "wordrules/UsedWordList.h"
#include "wordrules/WordList.h"

namespace Brenvo::Rules {

// Why a word was refused: the first rule it breaks, in the order they are checked.
enum class Refusal {
    None,
    TooShort,        // under the level's required length; or refused and shorter than two letters
                     // or the level's minimum
    WrongStart,      // does not begin with the turn's letter
    NotInList,       // not a word of the list
    AlreadyPlayed,   // said before in this duel
    ExcludedLetter,  // holds a letter this level leaves out
    LevelRule,       // breaks a fixed end letter or prefix of the set-up
};

// What the referee answers for a refusal ("Accepted" for None), and back. A name this side does not
// know reads as NotInList.
std::string_view RefusalName(Refusal refusal);
Refusal RefusalNamed(std::string_view name);

// The state a word is judged against. The pointers must stay valid while the turn is judged.
struct Turn {
    const WordList* list = nullptr;
    const UsedWordList* played = nullptr;
    char16_t firstChar = 0;                           // the word must begin with it; 0 = free
    char16_t endChar = 0;                             // fixed end letter; 0 = none
    const std::vector<char16_t>* excluded = nullptr;  // may be null or empty
    const std::u16string* prefix = nullptr;           // required prefix; null = none
    float shortBelow = -1;   // the level's minimum length: only names the reason of a refused word
    int requiredLength = 0;  // a word shorter than this is refused as TooShort before anything else
};

// The refusal of `word` as typed (it is trimmed first), or None.
Refusal Judge(const Turn& turn, std::u16string_view word);
// The same for a word of already trimmed text.
Refusal JudgeTrimmed(const Turn& turn, std::u16string_view trimmed);

}  // namespace Brenvo::Rules
