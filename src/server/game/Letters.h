#pragma once
// Words as the duel counts them: a letter is one character, a word's length (and its points) its count of
// 16-bit units, the way the client measures it. Words travel as UTF-8.

#include <cstddef>
#include <string>
#include <string_view>

namespace BrenvoServer::Game {

// The code points of `text`; nothing when it is not valid UTF-8.
bool DecodeUtf8(std::string_view text, std::u32string& out);
std::string EncodeUtf8(std::u32string_view letters);
std::string EncodeUtf8(char32_t letter);

// The count of 16-bit units of the code points.
size_t Utf16Length(std::u32string_view letters);

// Without white space (ASCII blanks and the no-break space) at either end.
std::string_view TrimBlanks(std::string_view text);

// "12" -> "۱۲".
std::string PersianDigits(long long number);

}  // namespace BrenvoServer::Game
