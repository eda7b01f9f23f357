#pragma once
// One card of the chat screen's friend list: name, online state, unread badge; pressing it opens the
// private chat with that friend (creating the room when there is none).

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/Object.h"
#include "engine/Task.h"

namespace Engine {
class Button;
class Image;
class Text;
}  // namespace Engine

namespace Brenvo::Controllers {

class ChatFriendManager : public Engine::Component {
public:
    Engine::Image* avatar = nullptr;
    Engine::Image* onlineStatus = nullptr;
    Engine::Text* usernameText = nullptr;
    Engine::Text* onlineText = nullptr;
    Engine::Button* btn = nullptr;
    Engine::Object* badgeIcon = nullptr;
    std::array<std::string, 2> onlineSprite{"online", "offline"};  // 0 online, 1 offline

    // Finds the parts by role ("Avatar", "OnlineStatus", "Username", "OnlineText", "Badge") on `card`;
    // the card's own button opens the chat.
    static ChatFriendManager* AttachTo(Engine::Object& card);

    void FetchCard(const std::string& username, bool isOnline, const std::string& avatarId, int64_t userId,
                   int notSeenCOunt);
    Engine::Task<void> OpenChat(int64_t userId, std::string username, std::string avatarId);
};

}  // namespace Brenvo::Controllers
