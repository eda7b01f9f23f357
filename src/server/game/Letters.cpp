/*
 * Writes a number with Persian digits, swapping its decimal text character by character.
 */
#include "server/game/Letters.h"

namespace BrenvoServer::Game {

std::string PersianDigits(long long number) {
    static const char* Digits[] = {"۰", "۱", "۲", "۳", "۴", "۵", "۶", "۷", "۸", "۹"};
    std::string out;
    // A minus sign passes through unchanged: -5 gives "-۵".
    for (const char c : std::to_string(number))
        out += (c >= '0' && c <= '9') ? Digits[c - '0'] : std::string(1, c);
    return out;
}

}  // namespace BrenvoServer::Game
