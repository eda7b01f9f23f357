#pragma once
// One card of the campaign screen, for a chapter or a level: title, description, icon and the one
// state icon (passed, playable or locked) that the player's progress gives it.

#include <functional>
#include <string>
#include <vector>

#include "campaign/Campaign/OfflineStateMode.h"
#include "engine/Object.h"

namespace Engine {
class Button;
class Image;
class Text;
}  // namespace Engine

namespace Brenvo::Controllers {

class chapterLevelCard : public Engine::Component {
public:
    std::string id;
    Engine::Image* lockIcon = nullptr;
    Engine::Image* unlockIcon = nullptr;
    Engine::Image* CanPlayIcon = nullptr;
    Engine::Image* Icon = nullptr;
    Engine::Text* Title = nullptr;
    Engine::Text* desc = nullptr;
    Engine::Button* cardCLick = nullptr;

    // The state shown since the last FetchCard.
    Enums::OfflineStateMode state = Enums::OfflineStateMode::Locked;

    void Awake() override;

    // Fills the card; `clickAction` becomes its only click action (an empty one does nothing).
    void FetchCard(const std::string& title, const std::string& descText, const std::string& levelId,
                   std::function<void()> clickAction, const std::vector<std::string>& passedLevels,
                   const std::vector<std::string>& canPLayLevels, const std::string& icon);

    // Finds the card's parts by their object names: Icon, Title, Desc, LockIcon, UnlockIcon, CanPlayIcon.
    static chapterLevelCard* AttachTo(Engine::Object& card);
};

}  // namespace Brenvo::Controllers
