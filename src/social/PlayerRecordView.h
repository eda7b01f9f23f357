#pragma once
// The player's online record on the profile page: wins, losses, the current and the best winning
// streak, the best word and the rating of each match type. Read again from the web service each time
// its card is shown.

#include <cstdint>

#include "engine/Object.h"
#include "engine/Task.h"

namespace Engine {
class Text;
}

namespace Brenvo::Controllers::Social {

class PlayerRecordView : public Engine::Component {
public:
    static constexpr const char* NoWord = "-";

    Engine::Text* wins = nullptr;
    Engine::Text* losses = nullptr;
    Engine::Text* streak = nullptr;
    Engine::Text* bestStreak = nullptr;
    Engine::Text* bestWord = nullptr;
    Engine::Text* classicRating = nullptr;
    Engine::Text* deathMatchRating = nullptr;

    void OnEnable() override;

private:
    Engine::Task<void> Refresh(uint64_t generation);
    uint64_t generation_ = 0;
};

}  // namespace Brenvo::Controllers::Social
