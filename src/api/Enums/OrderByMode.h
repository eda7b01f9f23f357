#pragma once

namespace Brenvo::Enums {

// The order of a page of chat messages.
enum class OrderByMode : int { Asc = 0, Desc = 1 };

}  // namespace Brenvo::Enums
