#pragma once
// The notification card: an icon tinted by the notification's colour and a right-to-left text.

#include <string>
#include <vector>

#include "engine/Object.h"
#include "ui/FeedbackEnums.h"

namespace Engine {
class Image;
class Text;
}  // namespace Engine

namespace Brenvo::Controllers {

struct NamedSprite {
    std::string name;    // e.g. a NotifColor name
    std::string sprite;  // picture in the sprite catalogue
};

class NotifCard : public Engine::Component {
public:
    std::vector<NamedSprite> icons;  // one per NotifColor value, named after it
    Engine::Image* iconImg = nullptr;
    Engine::Text* notifText = nullptr;

    void SetNotif(const std::string& text, Enums::NotifColor color);
};

}  // namespace Brenvo::Controllers
