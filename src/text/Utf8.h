#pragma once
// UTF-8 as both the client and the servers read and write it. Game words are UTF-16 (std::u16string);
// every other text is UTF-8. The lenient conversions turn each ill-formed sequence into U+FFFD (an
// unpaired surrogate too); the strict ones refuse ill-formed input (overlong forms, surrogates,
// truncation, code points above U+10FFFF).

#include <cstddef>
#include <string>
#include <string_view>

namespace Brenvo::Text {

bool IsValidUtf8(std::string_view text);
// Code points of valid UTF-8; false (and `out` empty) for ill-formed text.
bool DecodeUtf8(std::string_view text, std::u32string& out);
// The code points of `text`, ill-formed sequences as U+FFFD.
std::u32string Utf8ToUtf32(std::string_view text);
std::u16string Utf8ToUtf16(std::string_view text);

void AppendUtf8(std::string& out, char32_t codePoint);  // a surrogate or above U+10FFFF as U+FFFD
void AppendUtf8(std::string& out, std::u16string_view text);
std::string Utf16ToUtf8(std::u16string_view text);
std::string Utf32ToUtf8(std::u32string_view text);

// Code points in `text` (ill-formed sequences count one each).
size_t Utf8Length(std::string_view text);
// `text` with every ill-formed sequence replaced by U+FFFD; `changed` tells whether any was.
std::string ReplaceInvalidUtf8(std::string_view text, bool& changed);

}  // namespace Brenvo::Text
