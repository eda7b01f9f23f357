#pragma once

#include <cstdint>

namespace BrenvoRtc::Enums {

// How the server answers "/getCurrentTime".
enum class TimeFormat : int32_t {
    UnixTimeStampMs = 0,
    UnixTimeStampSc = 1,
    DateTimeFormat = 2,
};

}  // namespace BrenvoRtc::Enums
