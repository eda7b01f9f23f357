#pragma once
// Ratings around an online duel: the opponent's rating in this match type on the banner once the duel
// starts, and on the result panel the player's new rating and its change ("+12", "-8"), read from the
// player's record after the result (the referee records a result before it announces it).

#include <array>
#include <cstdint>

#include "engine/Object.h"
#include "engine/Task.h"

namespace Engine {
class Text;
}

namespace Brenvo::Controllers::Social {

class DuelRatingView : public Engine::Component {
public:
    static constexpr Engine::Color RiseColor{0.18f, 0.62f, 0.42f, 1};
    static constexpr Engine::Color FallColor{0.85f, 0.33f, 0.31f, 1};

    Engine::Object* otherRatingBox = nullptr;  // holds the opponent's rating text "Rating"
    // One per result card (won, lost): hidden until the change is known; texts "Change" and "Rating".
    std::array<Engine::Object*, 2> resultBoxes{};

    void Update() override;

private:
    Engine::Task<void> Follow(uint64_t duelSerial, int64_t opponentId, bool deathMatch);
    void ShowResult(int rating, int change);

    uint64_t followed_ = 0;  // the serial of the duel followed
};

}  // namespace Brenvo::Controllers::Social
