#pragma once
// The leaderboard panel of the online menu: the best players of one rated match type (Classic or the
// death match) this week or of all time, a row each (rank, avatar, name, rating), and the player's own
// row pinned under the list, whether or not the player is among the rows shown. A tab's button stays
// pressed (not interactable) while its board is shown.

#include <cstdint>

#include "api/ApiRequests/LeaderboardRequests.h"
#include "engine/Object.h"
#include "engine/Task.h"

namespace Engine {
class Button;
class Template;
}  // namespace Engine

namespace Brenvo::Controllers::Social {

class LeaderboardController : public Engine::Component {
public:
    static constexpr int TopRows = 100;
    static constexpr const char* EmptyBoardText = "هنوز کسی در این جدول نیست";
    static constexpr const char* OffBoardRank = "-";

    Engine::Object* panel = nullptr;  // shown by Open, hidden by Close
    Engine::Object* rowsHolder = nullptr;
    const Engine::Template* rowTemplate = nullptr;
    Engine::Object* myRow = nullptr;
    Engine::Object* emptyText = nullptr;
    Engine::Button* classicTab = nullptr;
    Engine::Button* deathMatchTab = nullptr;
    Engine::Button* weekTab = nullptr;
    Engine::Button* allTab = nullptr;

    void Awake() override;
    void Open();
    void Close();
    void Select(bool deathMatch, bool weekly);
    bool DeathMatch() const { return deathMatch_; }
    bool Weekly() const { return weekly_; }

private:
    Engine::Task<void> Load(uint64_t generation);
    void ShowTabs();
    void FillRow(Engine::Object* row, const ApiRequests::LeaderboardRow& entry, bool mine);
    void FillOwnRow(const ApiRequests::Leaderboard& mine);

    bool deathMatch_ = false;
    bool weekly_ = true;
    uint64_t generation_ = 0;  // a newer choice of tabs drops the answers of an older one
};

}  // namespace Brenvo::Controllers::Social
