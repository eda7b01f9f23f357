/*
 * Fills a played word's card, skipping either text that is not set; 12 points read +12.
 */
#include "core/Keyboard/WordCard.h"

#include "engine/Strings.h"
#include "engine/Ui.h"

namespace Brenvo::Controllers {

void WordCard::FetchWord(std::u16string_view text, const std::string& point) {
    if (PointText) PointText->text = "+" + point;
    if (Wordtext) Wordtext->text = Engine::Utf16ToUtf8(text);
}

}  // namespace Brenvo::Controllers
