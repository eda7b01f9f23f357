/*
 * Fills a chat card and ties its button to a callback supplied by the caller. AttachTo finds the
 * parts, then FetchCard writes them. Awake clears the button's handlers, so it has to come before
 * FetchCard adds one.
 */
#include "social/PreviousChat.h"

#include "engine/Ui.h"
#include "social/SocialCards.h"

namespace Brenvo::Controllers {

PreviousChat* PreviousChat::AttachTo(Engine::Object& card) {
    auto* c = card.GetComponent<PreviousChat>();
    if (!c) c = card.AddComponent<PreviousChat>();
    c->avatar = Social::CardAvatar(&card);
    c->lastMsg = Social::CardText(&card, "LastMsg");
    c->username = Social::CardText(&card, "Username");
    c->badge = card.FindDeep("Badge");
    c->badgeText = Social::BadgeText(c->badge);
    return c;
}

void PreviousChat::Awake() {
    Card = gameObject()->GetComponent<Engine::Button>();
    if (Card) Card->onClick.RemoveAllListeners();
}

void PreviousChat::FetchCard(const std::string& avatarKey, const std::string& lastMessage,
                             const std::string& userName, int unseen, std::function<void()> onClick) {
    if (avatar) avatar->sprite = Social::AvatarPicture(avatarKey);
    if (lastMsg) lastMsg->text = lastMessage;
    if (username) username->text = userName;
    // With 0 unread messages the badge is hidden, although its text is still set to "0".
    Social::SetShown(badge, unseen > 0);
    if (badgeText) badgeText->text = std::to_string(unseen);
    if (!Card) Card = gameObject()->GetComponent<Engine::Button>();
    if (!Card) return;
    Card->onClick.RemoveAllListeners();
    // An empty callback leaves the button without a handler.
    if (onClick) Card->onClick.AddListener(std::move(onClick));
}

}  // namespace Brenvo::Controllers
