#pragma once
// Which characters of a player's text (a name, a chat message, a word) may be shown to another player:
// the bidirectional controls go (they could reorder what is written around the text), so do the
// characters that show nothing (control characters but the tab and the line break, line and paragraph
// separators, zero-width spaces and the byte order mark, fillers that pass for a blank name), the
// zero-width non-joiner stays (Persian writing needs it), and the zero-width joiner and the tag
// characters stay only inside an emoji sequence (a family, a flag of a region), where they belong.

#include <string>
#include <string_view>

namespace Brenvo::Text {

// U+061C, U+200E, U+200F, U+202A to U+202E and U+2066 to U+2069.
bool IsBidiControl(char32_t c);
// C0 controls but the tab and the line break, DEL, C1 controls, U+2028, U+2029, the zero-width space,
// the word joiner and invisible operators (U+2060 to U+2064), the deprecated format controls (U+206A to
// U+206F), U+180E, the byte order mark and the Hangul fillers (U+115F, U+1160, U+3164, U+FFA0).
bool IsInvisible(char32_t c);
// Pictographs that start or continue an emoji sequence (approximately Extended_Pictographic).
bool IsEmoji(char32_t c);

// `utf8` as it may be shown to another player (ill-formed sequences as U+FFFD).
std::string ShownText(std::string_view utf8);

}  // namespace Brenvo::Text
