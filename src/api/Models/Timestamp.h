#pragma once
// Timestamps of the web service's records: UTC, 100-nanosecond resolution, years 1 to 9999. On the
// wire they are ISO 8601 text with up to seven fractional digits and "Z" (Engine::FormatIsoTime).

#include <chrono>
#include <string>
#include <string_view>

#include "engine/IsoTime.h"

namespace Brenvo::Models {

using Ticks = Engine::IsoTicks;
using Timestamp = Engine::IsoTime;

// 0001-01-01T00:00:00Z, the default of an unset timestamp.
inline Timestamp MinTimestamp() {
    return Timestamp(std::chrono::sys_days(std::chrono::year(1) / std::chrono::January / 1));
}
inline std::string FormatTimestamp(Timestamp t) { return Engine::FormatIsoTime(t); }
// Accepts what Engine::ParseIsoTime accepts. Throws std::invalid_argument.
inline Timestamp ParseTimestamp(std::string_view text) { return Engine::ParseIsoTime(text); }

}  // namespace Brenvo::Models
