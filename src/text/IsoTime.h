#pragma once
// ISO 8601 time text as the servers write it (the web service's records, the realtime server's clock).

#include <cstdint>
#include <string>

namespace Brenvo::Text {

// "YYYY-MM-DDTHH:MM:SS.mmmZ" in UTC of a time in milliseconds since 1970-01-01 (earlier times too).
std::string IsoTime(int64_t unixMs);

}  // namespace Brenvo::Text
