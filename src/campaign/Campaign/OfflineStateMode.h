#pragma once
// The state a campaign card shows.

namespace Brenvo::Enums {

enum class OfflineStateMode : int { CanPlay = 0, Passed = 1, Locked = 2 };

}  // namespace Brenvo::Enums
