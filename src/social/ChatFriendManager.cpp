/*
 * Binds one friend card's widgets, fills them with the friend's state and opens the private chat
 * when the card is pressed. AttachTo has to come first, since FetchCard writes only to the parts
 * it found. A press runs OpenChat, which finds or creates the room, records it in ChatManager and
 * has ChatController show it.
 */
#include "social/ChatFriendManager.h"

#include "api/ApiRequests/MessengerRequests.h"
#include "engine/Ui.h"
#include "social/ChatController.h"
#include "social/ChatManager.h"
#include "social/SocialCards.h"

namespace Brenvo::Controllers {

using ApiRequests::MessengerRequests;

ChatFriendManager* ChatFriendManager::AttachTo(Engine::Object& card) {
    // A component already on the card is reused, so attaching again only looks the parts up anew.
    auto* c = card.GetComponent<ChatFriendManager>();
    if (!c) c = card.AddComponent<ChatFriendManager>();
    c->avatar = Social::CardAvatar(&card);
    if (Engine::Object* o = card.FindDeep("OnlineStatus")) c->onlineStatus = o->GetComponent<Engine::Image>();
    c->usernameText = Social::CardText(&card, "Username");
    c->onlineText = Social::CardText(&card, "OnlineText");
    c->badgeIcon = card.FindDeep("Badge");
    c->btn = card.GetComponent<Engine::Button>();
    return c;
}

void ChatFriendManager::FetchCard(const std::string& username, bool isOnline, const std::string& avatarId,
                                  int64_t userId, int notSeenCOunt) {
    if (usernameText) usernameText->text = username;
    Social::SetShown(badgeIcon, notSeenCOunt > 0);
    if (Engine::Text* count = Social::BadgeText(badgeIcon)) count->text = std::to_string(notSeenCOunt);
    if (onlineText) {
        onlineText->text = isOnline ? "Online" : "Offline";
        onlineText->color = isOnline ? Engine::Color::Green() : Engine::Color::Red();
    }
    if (onlineStatus) onlineStatus->sprite = onlineSprite[isOnline ? 0 : 1];
    if (avatar) avatar->sprite = Social::AvatarPicture(avatarId);
    if (!btn) return;
    // The card is filled again at each refresh; without the clearing, handlers would pile up and
    // one press would open the chat several times.
    btn->onClick.RemoveAllListeners();
    btn->onClick.AddListener([userId, username, avatarId, this] {
        Engine::Spawn(OpenChat(userId, username, avatarId), "ChatFriendManager.OpenChat");
    });
}

Engine::Task<void> ChatFriendManager::OpenChat(int64_t userId, std::string username, std::string avatarId) {
    int64_t room = co_await MessengerRequests::GetChatRoomIdWithAnotherUser(userId);
    if (room <= 0) {
        co_await MessengerRequests::CreatePrivateRoom(userId);
        // The creation call hands back nothing used here, so the id is asked for again.
        room = co_await MessengerRequests::GetChatRoomIdWithAnotherUser(userId);
    }
    // Set before the page loads, because ChatManager::NewMessage compares pushed chat ids with it.
    if (ChatManager::instance) ChatManager::instance->currentChatId = room;
    if (auto* chats = ChatController::Instance)
        co_await Engine::Owned(*chats, chats->FetchSinglePageInfo(userId, room, username, avatarId),
                               "ChatController.FetchSinglePageInfo");
}

}  // namespace Brenvo::Controllers
