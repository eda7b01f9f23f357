#pragma once
// The duel screen's variant switch: shows child 1 (the online duel's own controls) when the scene
// parameter "mode" is "online", child 0 otherwise; online, it builds one emote button under
// `emojiHolder` for every picture of every sticker pack the player owns.

#include <memory>
#include <string>

#include "engine/Object.h"
#include "engine/Task.h"
#include "rewards/Store/StoreCatalogue.h"

namespace Engine {
class Template;
}

namespace Brenvo::Network {

class GameModeSpliter : public Engine::Component {
public:
    static GameModeSpliter* instance;

    std::string gameMode;
    Engine::Object* emojiHolder = nullptr;
    const Engine::Template* emojiButtonTemplate = nullptr;  // a button with an image; cloned per emote
    Models::StickerData AllSticker;                         // the store's packs

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    // The emote buttons have been built (after the owned packs were read).
    bool EmotesBuilt() const { return emotesBuilt_; }

private:
    Engine::Task<void> BuildEmotes();
    bool emotesBuilt_ = false;
};

}  // namespace Brenvo::Network
