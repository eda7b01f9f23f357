#pragma once
// Trimming a typed word and other small helpers on game words (16-bit characters).

#include <string>
#include <string_view>
#include <vector>

namespace Brenvo::Rules {

// White space as the platform's text trimming knows it (Unicode White_Space). The zero-width
// non-joiner is not white space: it is part of Persian words.
bool IsWhiteSpace(char16_t c);
std::u16string_view Trim(std::u16string_view word);
bool ContainsAny(std::u16string_view word, const std::vector<char16_t>& letters);

}  // namespace Brenvo::Rules
