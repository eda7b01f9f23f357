/*
 * Breaks a timestamp down into the device's local time and writes it as clock text or as a day
 * number, which DayHeading turns into words. LocalDay and LocalClock share Local, so both follow
 * the same time zone. DayHeading works on day numbers alone and needs ToSolar for days other than
 * today and yesterday.
 */
#include "social/ChatTime.h"

#include <array>
#include <chrono>
#include <ctime>

namespace Brenvo::Social {

namespace {

std::tm Local(Models::Timestamp t) {
    const std::time_t seconds =
        std::chrono::system_clock::to_time_t(std::chrono::time_point_cast<std::chrono::seconds>(t));
    std::tm local{};
    localtime_r(&seconds, &local);
    return local;
}

// Holds for 0 to 99: 7 gives "07".
std::string TwoDigits(int n) { return std::string(1, char('0' + n / 10)) + char('0' + n % 10); }

constexpr std::array<const char*, 12> SolarMonths = {"فروردین", "اردیبهشت", "خرداد", "تیر", "مرداد", "شهریور",
                                                     "مهر",     "آبان",     "آذر",   "دی",  "بهمن",  "اسفند"};

}  // namespace

int LocalDay(Models::Timestamp t) {
    const std::tm local = Local(t);
    const std::chrono::year_month_day date{std::chrono::year(local.tm_year + 1900) /
                                           std::chrono::month(static_cast<unsigned>(local.tm_mon + 1)) /
                                           std::chrono::day(static_cast<unsigned>(local.tm_mday))};
    // The local date is counted as if it were a UTC date, so neighbouring dates differ by exactly
    // 1 even where a clock change makes a day 23 or 25 hours long.
    return static_cast<int>(std::chrono::sys_days(date).time_since_epoch().count());
}

std::string LocalClock(Models::Timestamp t) {
    const std::tm local = Local(t);
    return TwoDigits(local.tm_hour) + ":" + TwoDigits(local.tm_min);
}

// The arithmetic of the 33-year cycles of the solar calendar, exact for the years a chat can show.
SolarDate ToSolar(int gy, int gm, int gd) {
    static constexpr std::array<int, 12> daysBeforeMonth = {0,   31,  59,  90,  120, 151,
                                                            181, 212, 243, 273, 304, 334};
    // A leap year's extra day counts only from March on.
    const int gy2 = gm > 2 ? gy + 1 : gy;
    long days = 355666L + 365L * gy + (gy2 + 3) / 4 - (gy2 + 99) / 100 + (gy2 + 399) / 400 + gd +
                daysBeforeMonth[static_cast<size_t>(gm - 1)];
    // 2024-03-20 gives 1094997 days: 90 cycles of 12053 leave 10227, which is 7 blocks of 1461, so
    // the year is -1595 + 2970 + 28 = 1403 with day 0 left, the first of month 1.
    long jy = -1595 + 33 * (days / 12053);
    days %= 12053;
    jy += 4 * (days / 1461);
    days %= 1461;
    // The first year of a four-year block has 366 days, so 0 to 365 stay in it and 366 becomes day
    // 0 of the next.
    if (days > 365) {
        jy += (days - 1) / 365;
        days = (days - 1) % 365;
    }
    // Six months of 31 days fill days 0 to 185; day 186 opens month 7, and months are 30 days long
    // from there.
    const int month = days < 186 ? 1 + static_cast<int>(days / 31) : 7 + static_cast<int>((days - 186) / 30);
    const int day = days < 186 ? 1 + static_cast<int>(days % 31) : 1 + static_cast<int>((days - 186) % 30);
    return {static_cast<int>(jy), month, day};
}

std::string DayHeading(int day, int today) {
    if (day == today) return "امروز";
    if (day == today - 1) return "دیروز";
    const std::chrono::year_month_day date{std::chrono::sys_days(std::chrono::days(day))};
    const SolarDate solar = ToSolar(static_cast<int>(date.year()), static_cast<int>(unsigned(date.month())),
                                    static_cast<int>(unsigned(date.day())));
    return std::to_string(solar.day) + " " + SolarMonths[static_cast<size_t>(solar.month - 1)] + " " +
           std::to_string(solar.year);
}

}  // namespace Brenvo::Social
