#pragma once
// Numbers as the game's texts show them.

#include <string>

namespace BrenvoServer::Game {

// "12" -> "۱۲".
std::string PersianDigits(long long number);

}  // namespace BrenvoServer::Game
