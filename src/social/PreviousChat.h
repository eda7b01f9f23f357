#pragma once
// One card of the chat list: the other player's avatar and name, an (always empty) last-message line and
// the unread badge; pressing the card opens the chat.

#include <functional>
#include <string>

#include "engine/Object.h"

namespace Engine {
class Button;
class Image;
class Text;
}  // namespace Engine

namespace Brenvo::Controllers {

class PreviousChat : public Engine::Component {
public:
    Engine::Image* avatar = nullptr;
    Engine::Text* lastMsg = nullptr;
    Engine::Text* username = nullptr;
    Engine::Object* badge = nullptr;
    Engine::Text* badgeText = nullptr;
    Engine::Button* Card = nullptr;

    // Finds the parts by role ("Avatar", "LastMsg", "Username", "Badge" with its text) on `card`.
    static PreviousChat* AttachTo(Engine::Object& card);

    // Takes the card's own button and drops its handlers.
    void Awake() override;
    void FetchCard(const std::string& avatarKey, const std::string& lastMessage, const std::string& userName,
                   int unseen, std::function<void()> onClick);
};

}  // namespace Brenvo::Controllers
