#include "social/OnlineCard.h"

#include <optional>

#include "engine/Log.h"
#include "engine/Ui.h"
#include "online/Network/NetworkController.h"
#include "social/SocialCards.h"
#include "ui/Feedback.h"

namespace Brenvo::Controllers {

OnlineCard* OnlineCard::AttachTo(Engine::Object& card) {
    auto* c = card.GetComponent<OnlineCard>();
    // An existing component is reused, so attaching twice does not stack a second one.
    if (!c) c = card.AddComponent<OnlineCard>();
    c->avatar = Social::CardAvatar(&card);
    c->usernameText = Social::CardText(&card, "Username");
    c->btn = Social::CardButton(&card, "ChallengeBtn");
    return c;
}

void OnlineCard::FetchCard(const std::string& username, const std::string& avatarId,
                           const std::string& otherId) {
    if (avatar) avatar->sprite = Social::AvatarPicture(avatarId);
    if (usernameText) usernameText->text = username;
    if (!btn) return;
    // A refilled card drops its old handler first; otherwise one press would challenge the earlier
    // friend too.
    btn->onClick.RemoveAllListeners();
    btn->onClick.AddListener([this, otherId] { Engine::Spawn(Challenge(otherId), "OnlineCard.Challenge"); });
}

Engine::Task<void> OnlineCard::Challenge(std::string otherId) {
    Engine::Log::Info(otherId);
    std::optional<std::string> sent;
    if (auto* network = Network::NetworkController::Instance)
        sent = co_await network->RequestToJoinCustomMatch(otherId, Enums::MatchType::Classic);
    // A request the server did not take (the friend went offline or is in a match, or this client is
    // not connected) is not announced as sent.
    if (sent)
        Feedback::Notify(SentNotice, 5, Enums::NotifColor::Info);
    else
        Feedback::Notify(NotSentNotice, 3, Enums::NotifColor::Error);
}

}  // namespace Brenvo::Controllers
