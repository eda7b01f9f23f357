#pragma once
// ISO 8601 date and time text in UTC, the client's one reader and writer of it: 100-nanosecond
// resolution, years 1 to 9999.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace Engine {

using IsoTicks = std::chrono::duration<int64_t, std::ratio<1, 10000000>>;
using IsoTime = std::chrono::sys_time<IsoTicks>;

// "YYYY-MM-DDTHH:MM:SS[.fraction]Z", the fraction with up to seven digits and no trailing zeros.
std::string FormatIsoTime(IsoTime t);
// Accepts "YYYY-MM-DD", "YYYY-MM-DDTHH:MM[:SS[.fraction]]" with an optional "Z" or "+HH:MM" offset
// (a blank may stand for "T"); without a zone the time is UTC. Throws std::invalid_argument.
IsoTime ParseIsoTime(std::string_view text);

}  // namespace Engine
