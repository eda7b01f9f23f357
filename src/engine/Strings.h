#pragma once
// Words and letters of the game are UTF-16 (std::u16string); every other text is UTF-8. These convert at
// the boundary. Invalid UTF-8 bytes become U+FFFD; unpaired surrogates are written as U+FFFD.

#include <string>
#include <string_view>

namespace Engine {

std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);
// Utf16ToUtf8 onto the end of `out`, for writers that build one buffer.
void AppendUtf8(std::string& out, std::u16string_view utf16);

}  // namespace Engine
