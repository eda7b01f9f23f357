#pragma once
// One card of the avatar shelf: the picture, the price and exactly one of three marks (price area,
// owned, selected). The card's button buys, selects or does nothing, as its state says.

#include <functional>
#include <string>
#include <vector>

#include "engine/Event.h"
#include "engine/Object.h"
#include "engine/Task.h"
#include "rewards/Store/StoreCatalogue.h"

namespace Engine {
class Button;
class Image;
class Text;
}  // namespace Engine

namespace Brenvo::Controllers {

class AvatarCardHandler : public Engine::Component {
public:
    Engine::Image* icon = nullptr;
    Engine::Button* btn = nullptr;
    Engine::Text* price = nullptr;
    Engine::Object* BoughtOBJ = nullptr;
    Engine::Object* CanBuyOBJ = nullptr;
    Engine::Object* selectedIcon = nullptr;
    Engine::Image* priceIcon = nullptr;
    Engine::Event<> onBought;
    Models::AvatarModel _currentModel;
    std::function<void()> _action;

    // Run by the purchase confirmation's "yes" (AvatarController::BuyAvatar of the card's model).
    std::function<void(const Models::AvatarModel&)> buyAction;

    // Shows the model; reads the owned list to choose between the owned mark and the price area.
    Engine::Task<void> FetchCard(Models::AvatarModel info);
    // The same with an owned list the caller has just read.
    void FetchCard(const Models::AvatarModel& info, const std::vector<std::string>& owned);
    void MakeSelectable(std::function<void()> action);
    void MakeSelectable();
    void MakeSelected();
    void MakeBuyable();
    void ChapterIcon();

    bool IsSelected() const;

    // Wires a card built from the "AvatarCard" template.
    static AvatarCardHandler* AttachTo(Engine::Object& card);

private:
    void ShowMarks(bool selected, bool bought, bool canBuy);
    void OfferPurchase();
};

}  // namespace Brenvo::Controllers
