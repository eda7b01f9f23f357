#pragma once
// Timestamps of the web service's records: UTC, 100-nanosecond resolution, years 1 to 9999. On the
// wire they are ISO 8601 text with up to seven fractional digits and "Z".

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace Brenvo::Models {

using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10000000>>;
using Timestamp = std::chrono::sys_time<Ticks>;

// 0001-01-01T00:00:00Z, the default of an unset timestamp.
Timestamp MinTimestamp();
std::string FormatTimestamp(Timestamp t);
// Accepts "YYYY-MM-DD", "YYYY-MM-DDTHH:MM[:SS[.fraction]]" with an optional "Z" or "+HH:MM" offset
// (a blank may stand for "T"); without a zone the time is UTC. Throws std::invalid_argument.
Timestamp ParseTimestamp(std::string_view text);

}  // namespace Brenvo::Models
