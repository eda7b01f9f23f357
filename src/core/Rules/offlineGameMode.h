#pragma once
// The three rule sets of an offline duel; a level's `mode`. Travels as its number.

namespace Brenvo::Enums {

enum class offlineGameMode : int { Survival = 0, NoLimit = 1, LimitNextLetter = 2 };

}  // namespace Brenvo::Enums
