/*
 * Puts a message and a coloured icon on a notification card. The label and the picture are
 * independent, so a card that lacks one still shows the other.
 */
#include "ui/NotifCard.h"

#include "engine/Ui.h"

namespace Brenvo::Controllers {

void NotifCard::SetNotif(const std::string& text, Enums::NotifColor color) {
    if (notifText) notifText->text = text;
    if (!iconImg) return;
    const std::string name = Enums::NotifColorName(color);
    // With no entry of that name the previous picture stays, though the tint below still changes.
    for (const NamedSprite& icon : icons)
        if (icon.name == name) iconImg->sprite = icon.sprite;
    // Danger and Error share red and differ only by picture; Success is green, Info yellow and
    // Account cyan.
    switch (color) {
        case Enums::NotifColor::Success:
            iconImg->color = {0, 1, 0, 1};
            break;
        case Enums::NotifColor::Info:
            iconImg->color = {1, 0.92156863f, 0.015686275f, 1};
            break;
        case Enums::NotifColor::Account:
            iconImg->color = {0, 1, 1, 1};
            break;
        case Enums::NotifColor::Danger:
        case Enums::NotifColor::Error:
            iconImg->color = {1, 0, 0, 1};
            break;
    }
}

}  // namespace Brenvo::Controllers
