/*
 * Requests the player's record each time the component is enabled and writes it into whichever
 * texts are set. Each request carries a generation number, so when the card is hidden and shown
 * again quickly, only the latest one writes.
 */
#include "social/PlayerRecordView.h"

#include "api/ApiRequests/LeaderboardRequests.h"
#include "engine/Ui.h"

namespace Brenvo::Controllers::Social {

namespace {

void Write(Engine::Text* text, const std::string& value) {
    if (text) text->text = value;
}

}  // namespace

void PlayerRecordView::OnEnable() {
    Engine::Spawn(*this, Refresh(++generation_), "PlayerRecordView.Refresh");
}

Engine::Task<void> PlayerRecordView::Refresh(uint64_t generation) {
    const auto record = co_await ApiRequests::LeaderboardRequests::GetRecord(0);
    // A failed request leaves the texts as they were.
    if (!record || generation != generation_) co_return;
    Write(wins, std::to_string(record->wins));
    Write(losses, std::to_string(record->losses));
    Write(streak, std::to_string(record->currentStreak));
    Write(bestStreak, std::to_string(record->bestStreak));
    // An empty best word is written as a dash.
    Write(bestWord, record->bestWord.empty() ? NoWord : record->bestWord);
    Write(classicRating, std::to_string(record->classic.rating));
    Write(deathMatchRating, std::to_string(record->battleRoyal.rating));
}

}  // namespace Brenvo::Controllers::Social
