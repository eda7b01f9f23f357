#pragma once
// The campaign screen: the chapter list, a chapter's level list, each card's state from the player's
// progress, and the start of a level (a heart first, then the duel screen with the level's rules).

#include <memory>
#include <string>
#include <vector>

#include "core/Rules/LevelRule.h"
#include "engine/Object.h"
#include "engine/Task.h"

namespace Engine {
class Button;
class Template;
class Text;
}  // namespace Engine

namespace DataHolder {
class Intent;
}

namespace Brenvo::Controllers {

class LevelBuilder : public Engine::Component {
public:
    static inline LevelBuilder* instance = nullptr;

    std::vector<Models::LevelRule> chapters;  // the campaign, in play order
    Engine::Object* chapterList = nullptr;
    Engine::Object* levelList = nullptr;
    const Engine::Template* chapterCard = nullptr;
    const Engine::Template* levelCard = nullptr;
    Engine::Object* chapterPanel = nullptr;
    Engine::Object* levelPanel = nullptr;
    Engine::Button* BackBtn = nullptr;
    Engine::Text* heartLabel = nullptr;  // the text tagged "heart"

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    void ListChapters();
    void AddChapter(const std::string& title, const std::string& desc, const std::string& levelId,
                    const Models::LevelRule& currentChapter);
    void SelectChapter(const Models::LevelRule& level);
    void EnableHelpPanel();
    void DisableHelpPanel();

    // The scene parameters with which a level of `chapter` starts the duel.
    DataHolder::Intent LevelIntent(const Models::LevelRule& chapter, const Models::Level& level) const;
    Engine::Task<void> StartLevel(Models::LevelRule chapter, Models::Level level);

private:
    Engine::Task<void> StartScreen();
    void BackLoadsMenu();
    void BackShowsChapters();
    static void ClearList(Engine::Object* list);

    bool starting_ = false;  // a level start is asking for a heart
};

}  // namespace Brenvo::Controllers
