#pragma once
// How the chat page writes when a message was sent: the player's local clock time on the bubble, and
// a heading over the first message of each local day ("امروز", "دیروز", or the day in the Persian
// calendar). Digits are written Latin; the renderer draws them as Persian digits.

#include <string>

#include "api/Models/Timestamp.h"

namespace Brenvo::Social {

// Days since 1970-01-01 in the player's local time zone.
int LocalDay(Models::Timestamp t);
// "HH:MM" of the player's local time.
std::string LocalClock(Models::Timestamp t);
// The heading of local day `day`, seen on local day `today`.
std::string DayHeading(int day, int today);
// The Persian (solar) calendar date of a Gregorian one: {year, month 1-12, day}.
struct SolarDate {
    int year, month, day;
};
SolarDate ToSolar(int gregorianYear, int gregorianMonth, int gregorianDay);

}  // namespace Brenvo::Social
