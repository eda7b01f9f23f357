#pragma once
// The matchmaking screen "OnlineScene": the player's name, level, hearts, avatar and win/loss counts,
// the quick-match (Classic) and death-match (BattleRoyal) queue buttons, the searching panel and back.
// Packet 1000 (a match was made) loads the online duel; packet 3000 (nobody found) starts an offline
// duel on a level drawn from the free-play pool.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Rules/LevelRule.h"
#include "core/Rules/botInfo.h"
#include "engine/Object.h"
#include "engine/Task.h"
#include "online/Network/MatchType.h"
#include "scenedata/Intent.h"

namespace Engine {
class Button;
class Image;
class Text;
}  // namespace Engine

namespace Brenvo::Network {
class NetworkController;

class MatchMakingController : public Engine::Component {
public:
    static MatchMakingController* Instance;

    Engine::Text* meUsername = nullptr;
    Engine::Text* heartCount = nullptr;
    Engine::Text* Rank = nullptr;
    Engine::Text* winLabelCount = nullptr;
    Engine::Text* loseLabelCount = nullptr;
    Engine::Image* AvatarImg = nullptr;
    std::vector<Engine::Button*> onlineModesBtn;
    Engine::Button* backBtn = nullptr;
    std::vector<Models::LevelRule> OfflineLevels;
    Models::BotName botNameList;

    // Draws the index for play against the computer, uniformly from 0 to count - 1.
    static inline std::function<int(int count)> drawIndex;

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    Engine::Task<void> AddToQuickMatchQueue() { return JoinQueue(Enums::MatchType::Classic); }
    Engine::Task<void> AddToDeathMatchQueue() { return JoinQueue(Enums::MatchType::BattleRoyal); }
    void GetChannelId(const std::string& channelId);
    void PlayWithAI();
    // The scene parameters of the free-play duel for drawn index i (throws std::out_of_range when the
    // pool or the bot list has no entry i).
    DataHolder::Intent AiDuelIntent(size_t i) const;

private:
    Engine::Task<void> JoinQueue(Enums::MatchType type);
    Engine::Task<void> FillCounts();
    Engine::Task<void> FillProfile();
    Engine::Task<void> Back();

    NetworkController* _networkController = nullptr;
};

}  // namespace Brenvo::Network
