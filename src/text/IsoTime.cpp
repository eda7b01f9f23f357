/*
 * Splits a millisecond count into a calendar date and a time of day with the chrono types, then
 * prints both as fixed-width UTC text.
 */
#include "text/IsoTime.h"

#include <chrono>
#include <cstdio>

namespace Brenvo::Text {

std::string IsoTime(int64_t unixMs) {
    using namespace std::chrono;
    const sys_time<milliseconds> t{milliseconds(unixMs)};
    // Rounding down, not toward zero, keeps the time of day non-negative before 1970: -1 gives
    // 1969-12-31T23:59:59.999Z.
    const sys_days day = floor<days>(t);
    const year_month_day ymd(day);
    const hh_mm_ss time(t - day);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()), static_cast<int>(time.subseconds().count()));
    return text;
}

}  // namespace Brenvo::Text
