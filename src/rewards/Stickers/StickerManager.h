#pragma once
// One pack card of the sticker shelf: name, price, owned mark or price area, and the pack's pictures.

#include <functional>

#include "engine/Event.h"
#include "engine/Object.h"
#include "rewards/Store/StoreCatalogue.h"

namespace Engine {
class Button;
class Text;
}  // namespace Engine

namespace Brenvo::Controllers {

class StickerManager : public Engine::Component {
public:
    Engine::Text* name = nullptr;
    Engine::Text* price = nullptr;
    Engine::Object* boughtObj = nullptr;
    Engine::Object* canBuyObj = nullptr;
    Engine::Button* btn = nullptr;
    Engine::Object* holder = nullptr;  // the pack's preview
    Engine::Event<> onBought;

    void FetchCard(const Models::StickerInfo& info, std::function<void()> action, bool haveIt, bool canBuy);

    // Wires a card built from the "StickerCard" template.
    static StickerManager* AttachTo(Engine::Object& card);
};

// Adds one picture object (scale 1) showing `sprite` under `holder`.
void AddStickerPicture(Engine::Object& holder, const std::string& sprite);

}  // namespace Brenvo::Controllers
