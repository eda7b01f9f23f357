/*
 * Converts between 100-nanosecond UTC ticks and ISO 8601 text. Parsing moves one cursor through
 * the text: the small helpers check the input, advance the shared position and throw
 * std::invalid_argument on a mismatch, so the parser reads as the list of expected pieces.
 * Optional parts are taken only when their first character is there, and text left over at the end
 * is an error. Formatting splits the ticks into a calendar day and a remainder that is peeled down
 * unit by unit.
 */
#include "engine/IsoTime.h"

#include <cstdio>
#include <stdexcept>

namespace Engine {
namespace {

using namespace std::chrono;

int Digits(std::string_view s, size_t& pos, size_t count) {
    if (pos + count > s.size()) throw std::invalid_argument("timestamp too short");
    int v = 0;
    for (size_t i = 0; i < count; ++i) {
        const char c = s[pos + i];
        if (c < '0' || c > '9') throw std::invalid_argument("timestamp: digit expected");
        v = v * 10 + (c - '0');
    }
    pos += count;
    return v;
}

void Expect(std::string_view s, size_t& pos, char c) {
    if (pos >= s.size() || s[pos] != c)
        throw std::invalid_argument(std::string("timestamp: '") + c + "' expected");
    ++pos;
}

}  // namespace

std::string FormatIsoTime(IsoTime t) {
    // floor goes to the earlier day, so the remainder is never negative: one tick before 1970
    // becomes 1969-12-31 and 23:59:59.9999999.
    const sys_days day = floor<days>(t);
    const year_month_day ymd(day);
    IsoTicks rest = t - day;
    const auto h = duration_cast<hours>(rest);
    rest -= h;
    const auto m = duration_cast<minutes>(rest);
    rest -= m;
    const auto s = duration_cast<seconds>(rest);
    rest -= s;
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<int>(h.count()), static_cast<int>(m.count()), static_cast<int>(s.count()));
    std::string out = text;
    // Less than a second is left here, at most 9999999 ticks. 5000000 prints as ".5000000" and is
    // trimmed to ".5"; a nonzero digit always stops the trimming before the point.
    if (rest.count() != 0) {
        char frac[16];
        std::snprintf(frac, sizeof frac, ".%07lld", static_cast<long long>(rest.count()));
        std::string f = frac;
        while (f.back() == '0') f.pop_back();
        out += f;
    }
    return out + "Z";
}

IsoTime ParseIsoTime(std::string_view s) {
    size_t pos = 0;
    const int y = Digits(s, pos, 4);
    Expect(s, pos, '-');
    const int mo = Digits(s, pos, 2);
    Expect(s, pos, '-');
    const int d = Digits(s, pos, 2);
    const year_month_day ymd{year(y), month(static_cast<unsigned>(mo)), day(static_cast<unsigned>(d))};
    // Two digits can still name a missing day, such as 2023-02-29 or month 00.
    if (!ymd.ok()) throw std::invalid_argument("timestamp: no such date");
    IsoTicks time{0};
    if (pos < s.size() && (s[pos] == 'T' || s[pos] == ' ')) {
        ++pos;
        const int h = Digits(s, pos, 2);
        Expect(s, pos, ':');
        const int mi = Digits(s, pos, 2);
        int sec = 0;
        int64_t fraction = 0;
        if (pos < s.size() && s[pos] == ':') {
            ++pos;
            sec = Digits(s, pos, 2);
            if (pos < s.size() && s[pos] == '.') {
                ++pos;
                // The first fraction digit is worth 1000000 ticks, so ".25" gives 2000000 +
                // 500000. Digits after the seventh are read but dropped, without rounding.
                int64_t scale = 1000000;
                size_t count = 0;
                while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
                    if (count < 7) fraction += (s[pos] - '0') * scale, scale /= 10;
                    ++pos, ++count;
                }
                if (count == 0) throw std::invalid_argument("timestamp: fraction expected");
            }
        }
        // Second 60 is let through for leap seconds; 23:59:60 comes out as 00:00:00 of the next
        // day.
        if (h > 23 || mi > 59 || sec > 60) throw std::invalid_argument("timestamp: bad time of day");
        time = hours(h) + minutes(mi) + seconds(sec) + IsoTicks(fraction);
        if (pos < s.size()) {
            if (s[pos] == 'Z' || s[pos] == 'z') {
                ++pos;
            } else if (s[pos] == '+' || s[pos] == '-') {
                const int sign = s[pos] == '-' ? -1 : 1;
                ++pos;
                const int oh = Digits(s, pos, 2);
                if (pos < s.size() && s[pos] == ':') ++pos;
                const int om = Digits(s, pos, 2);
                // Local time minus its offset is UTC: 01:00+02:00 gives minus one hour, which the
                // sum below turns into 23:00 of the previous day.
                time -= sign * (hours(oh) + minutes(om));
            }
        }
    }
    if (pos != s.size()) throw std::invalid_argument("timestamp: unexpected text at the end");
    return IsoTime(sys_days(ymd)) + time;
}

}  // namespace Engine
