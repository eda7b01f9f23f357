#pragma once
// The two sides of a duel.

namespace Brenvo::Enums {

enum class TurnSelection : int { Mine = 0, Other = 1 };

inline TurnSelection OtherSide(TurnSelection turn) {
    return turn == TurnSelection::Mine ? TurnSelection::Other : TurnSelection::Mine;
}

}  // namespace Brenvo::Enums
