#pragma once
// The letter a played word hands on to the next one. It is the word's last letter, read the way a
// Persian player reads the chain: no word begins with a hamza form, so a final ء hands on the letter
// before it (جزء → ز, شیء → ی) and a seated hamza hands on its seat (مبدأ → ا, ؤ → و, ئ → ی). The
// letter handed on is always one the keyboard's first layer types and the computer's alphabet holds.

#include <string_view>

namespace Brenvo::Rules {

// ء أ ؤ ئ: typed from the keyboard's second layer, never asked for as a start letter.
bool IsHamzaLetter(char16_t c);

// The start letter of the word after `word` (trimmed text); 0 when it has no letter to hand on (empty,
// or nothing but ء), which leaves the next start free.
char16_t HandOnLetter(std::u16string_view word);

}  // namespace Brenvo::Rules
