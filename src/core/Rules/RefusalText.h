#pragma once
// The short Persian line that tells the player why a word was refused.

#include <string>
#include <string_view>

#include "core/Rules/WordRules.h"

namespace Brenvo::Rules {

// Empty for Refusal::None. `rules` gives the turn's letter, the excluded letters and the minimum.
std::string RefusalText(Refusal refusal, const WordRules& rules, std::u16string_view word);

}  // namespace Brenvo::Rules
