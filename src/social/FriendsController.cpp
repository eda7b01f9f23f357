/*
 * Opens the panel and fills it with a card for each online friend, wired through OnlineCard to
 * send a challenge.
 */
#include "social/FriendsController.h"

#include "api/ApiRequests/FriendsApiRequests.h"
#include "social/OnlineCard.h"
#include "social/SocialCards.h"

namespace Brenvo::Controllers {

FriendsController* FriendsController::Instance = nullptr;

void FriendsController::Start() { Instance = this; }

void FriendsController::OnDestroy() {
    // An instance that has since replaced this one stays registered.
    if (Instance == this) Instance = nullptr;
}

void FriendsController::OpenFriendList() {
    // The panel is shown without waiting for the answer; the cards follow when it comes.
    Engine::Spawn(*this, GetOnlineFriends(), "FriendsController.GetOnlineFriends");
    Social::SetShown(panel, true);
}

Engine::Task<void> FriendsController::GetOnlineFriends() {
    Social::ClearCards(onlineFriendHolder);
    const auto friends = co_await ApiRequests::FriendsApiRequests::GetMyOnlineFriends();
    // A failed request and an empty list show the same sign.
    const bool none = !friends || friends->empty();
    Social::SetShown(notHaveFriendObj, none);
    if (none) co_return;
    for (const auto& f : *friends) {
        Engine::Object* card = Social::NewCard(onlineFriendCard, onlineFriendHolder);
        if (!card) continue;
        OnlineCard::AttachTo(*card)->FetchCard(f.UserName, f.Avatar, f.NetId);
    }
}

}  // namespace Brenvo::Controllers
