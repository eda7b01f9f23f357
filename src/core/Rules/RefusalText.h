#pragma once
// The short Persian line that tells the player why a word was refused.

#include <optional>
#include <string>
#include <string_view>

#include "core/Rules/WordRules.h"

namespace Brenvo::Rules {

// Empty for Refusal::None. `rules` gives the turn's letter, the excluded letters and the minimum.
std::string RefusalText(Refusal refusal, const WordRules& rules, std::u16string_view word);

// The online referee's reason for a refused word ("WrongLetter", "NotInList", ...) as the offline
// duel's refusal; nullopt for a reason that is not about the word (the match is gone, ...).
std::optional<Refusal> RefusalOfReferee(std::string_view reason);

}  // namespace Brenvo::Rules
