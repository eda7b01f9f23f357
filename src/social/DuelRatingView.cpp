/*
 * Polls for a newly started duel and runs one coroutine for it, which shows the opponent's rating,
 * waits for the end and then shows what the result did to the player's own. The change is
 * recognised by comparing the player's record from before and after the duel. The duel's serial
 * ties the steps together: the coroutine holds the number, not a pointer, and looks the duel up
 * again after waiting.
 */
#include "social/DuelRatingView.h"

#include <optional>

#include "api/ApiRequests/LeaderboardRequests.h"
#include "engine/Ui.h"
#include "online/Duel/NetworkGameFlowController.h"
#include "online/Network/NetworkController.h"
#include "profile/ProfileController.h"
#include "social/RatingTexts.h"
#include "social/SocialCards.h"

namespace Brenvo::Controllers::Social {

namespace {

using ApiRequests::LeaderboardRequests;
using Network::NetworkGameFlowController;

// Null once the duel is gone or another has taken its place, so a pointer kept across a wait is
// not needed.
NetworkGameFlowController* DuelOf(uint64_t serial) {
    NetworkGameFlowController* duel = NetworkGameFlowController::Instance;
    return duel && duel->Serial() == serial ? duel : nullptr;
}

}  // namespace

void DuelRatingView::Update() {
    const NetworkGameFlowController* duel = NetworkGameFlowController::Instance;
    // Update runs every frame; remembering the serial keeps a duel from being followed twice.
    if (!duel || !duel->Started() || duel->Serial() == followed_) return;
    followed_ = duel->Serial();
    // Read once as the duel starts; 0 means no known opponent, and Follow then skips that request.
    const int64_t opponent = ProfileController::instance ? ProfileController::instance->Id : 0;
    const bool deathMatch =
        Network::NetworkController::Instance &&
        Network::NetworkController::Instance->CurrentMatchType == Enums::MatchType::BattleRoyal;
    // Clears what an earlier duel left on the banner and the result cards.
    SetShown(otherRatingBox, false);
    for (Engine::Object* box : resultBoxes) SetShown(box, false);
    Engine::Spawn(*this, Follow(followed_, opponent, deathMatch), "DuelRatingView.Follow");
}

Engine::Task<void> DuelRatingView::Follow(uint64_t duelSerial, int64_t opponentId, bool deathMatch) {
    const auto before = co_await LeaderboardRequests::GetRecord(0);
    if (opponentId != 0) {
        const auto theirs = co_await LeaderboardRequests::GetRecord(opponentId);
        if (theirs && DuelOf(duelSerial)) {
            if (Engine::Text* text = CardText(otherRatingBox, "Rating"))
                text->text = RatingCaption(RatingsOf(*theirs, deathMatch).rating);
            SetShown(otherRatingBox, true);
        }
    }
    while (DuelOf(duelSerial) && !DuelOf(duelSerial)->Ended()) co_await Engine::NextFrame();
    // Without the earlier record there is nothing to compare with, and a duel that vanished before
    // its end was seen has no result to show.
    if (!before || !DuelOf(duelSerial)) co_return;

    const auto after = co_await LeaderboardRequests::GetRecord(0);
    // Only a result the referee rated moves the count of games; the newest change of this match type
    // in the history is then this duel's.
    if (!after || RatingsOf(*after, deathMatch).games != RatingsOf(*before, deathMatch).games + 1) co_return;
    // The history can hold both match types, so entries of the other type are passed over until
    // the first match.
    for (const auto& entry : after->history)
        if (entry.matchType == RatedTypeName(deathMatch)) {
            ShowResult(entry.rating, entry.change);
            co_return;
        }
}

void DuelRatingView::ShowResult(int rating, int change) {
    for (Engine::Object* box : resultBoxes) {
        if (Engine::Text* text = CardText(box, "Change")) {
            text->text = SignedChange(change);
            // A change of 0 takes the rise colour and reads "0", without a sign.
            text->color = change < 0 ? FallColor : RiseColor;
        }
        if (Engine::Text* text = CardText(box, "Rating")) text->text = RatingCaption(rating);
        SetShown(box, true);
    }
}

}  // namespace Brenvo::Controllers::Social
