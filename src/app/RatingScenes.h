#pragma once
// The rating screens' set-ups: the online menu's leaderboard panel, the player's record on the main
// menu's profile page, and the ratings around an online duel (the opponent's on the banner, the change
// on the result cards).

namespace Engine {
class Scene;
}

namespace Brenvo::App {

// "OnlineScene": the leaderboard button opens the panel.
void AttachLeaderboard(Engine::Scene& scene);
// "MainScene": the record card under the profile page's card.
void AttachPlayerRecord(Engine::Scene& scene);
// "GameScene" in an online duel.
void AttachDuelRatings(Engine::Scene& scene);

}  // namespace Brenvo::App
