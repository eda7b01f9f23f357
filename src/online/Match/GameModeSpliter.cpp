/*
 * Start hides all children of the object and shows the one that fits the scene parameter. For the
 * online mode it also spawns BuildEmotes, which waits for the list of bought packs and then clones
 * the button template once per picture. A press on such a button goes to the duel's flow
 * controller, which is looked up at that moment, not when the button is built.
 */
#include "online/Match/GameModeSpliter.h"

#include <algorithm>

#include "campaign/OfflineController.h"
#include "engine/Log.h"
#include "engine/RectTransform.h"
#include "engine/Runtime.h"
#include "engine/Template.h"
#include "engine/Ui.h"
#include "online/Duel/NetworkGameFlowController.h"
#include "scenedata/SceneDataHolder.h"

namespace Brenvo::Network {

GameModeSpliter* GameModeSpliter::instance = nullptr;

void GameModeSpliter::Awake() { instance = this; }

void GameModeSpliter::Start() {
    instance = this;
    try {
        // A missing parameter gives an empty mode, and a throw leaves the member's default in
        // place, so both end up showing child 0.
        gameMode = DataHolder::SceneDataHolder::GetAs<std::string>("mode").value_or("");
    } catch (const std::exception& e) {
        Engine::Log::Warning(std::string("[GameModeSpliter] ") + e.what());
    }
    const auto& children = gameObject()->children();
    for (const auto& child : children) child->SetActive(false);
    const size_t shown = gameMode == "online" ? 1 : 0;
    // The size check keeps the index in range: with a single child and mode "online", 1 > 1 is
    // false and nothing is shown.
    if (children.size() > shown) children[shown]->SetActive(true);
    if (gameMode == "online") Engine::Spawn(*this, BuildEmotes(), "GameModeSpliter.Emotes");
}

void GameModeSpliter::OnDestroy() {
    if (instance == this) instance = nullptr;
}

Engine::Task<void> GameModeSpliter::BuildEmotes() {
    const auto bought = co_await Controllers::OfflineController::GetBoughtStickers();
    if (emojiHolder && emojiButtonTemplate) {
        for (const Models::Stickerinfo& pack : AllSticker.allStickers) {
            if (std::find(bought.begin(), bought.end(), pack.name) == bought.end()) continue;
            for (const std::string& picture : pack.items) {
                Engine::Object* button =
                    Engine::Runtime::Current().Instantiate(*emojiButtonTemplate, emojiHolder);
                button->SetName(picture);
                if (auto* rect = button->rect()) rect->localScale = {1, 1, 1};
                if (auto* image = button->GetComponent<Engine::Image>()) image->sprite = picture;
                if (Engine::Object* icon = button->Find("Icon"))
                    if (auto* image = icon->GetComponent<Engine::Image>()) image->sprite = picture;
                // The listener outlives this loop, so it holds its own copy of the picture name.
                if (auto* press = button->GetComponent<Engine::Button>())
                    press->onClick.AddListener([picture] {
                        if (NetworkGameFlowController::Instance)
                            Engine::Spawn(NetworkGameFlowController::Instance->SendEmoji(picture),
                                          "GameModeSpliter.SendEmoji");
                    });
            }
        }
    }
    // Reached also when the holder or template is not set or no pack is owned, so the flag says
    // that the step has finished, not that buttons exist.
    emotesBuilt_ = true;
}

}  // namespace Brenvo::Network
