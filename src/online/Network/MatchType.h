#pragma once

#include <cstdint>

namespace Brenvo::Enums {

// The kind of an online match; travels as its number.
enum class MatchType : int32_t {
    BattleRoyal = 0,
    Classic = 1,
    Unknown = -1,
};

}  // namespace Brenvo::Enums
