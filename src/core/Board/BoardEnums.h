#pragma once
// How a score change applies, and which flow drives a board.

namespace Brenvo::Enums {

enum class AddPointMode : int { Sum = 0, Force = 1 };
enum class GameFlowType : int { Network = 0, Ai = 1 };

}  // namespace Brenvo::Enums
