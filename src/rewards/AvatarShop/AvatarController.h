#pragma once
// The store's avatar shelf: owned avatars first (they can be chosen as the account's avatar), then the
// rest of the catalogue (bought with coins, or marked as coming after the end of the season).

#include <memory>
#include <string>
#include <vector>

#include "engine/Object.h"
#include "engine/Task.h"
#include "rewards/Store/StoreCatalogue.h"
#include "rewards/Store/StorePurchase.h"

namespace Engine {
class Template;
}

namespace Brenvo::Controllers {

class AvatarCardHandler;

class AvatarController : public Engine::Component {
public:
    using AvatarModel = Models::AvatarModel;

    static inline AvatarController* instance = nullptr;
    static constexpr const char* PurchaseReason = "خرید اواتار";

    const Engine::Template* cardTemplate = nullptr;
    Engine::Object* avatarHolder = nullptr;
    std::vector<AvatarModel> allAvatars;

    AvatarController();
    ~AvatarController() override;
    void Start() override;
    void OnDestroy() override;

    Engine::Task<void> GenerateAvatars();
    Engine::Task<void> RefreshAvatarsStatus(AvatarModel model);
    Engine::Task<PurchaseResult> BuyAvatar(AvatarModel model);
    void OnBought();

    // The cards of the last build, in shelf order.
    const std::vector<AvatarCardHandler*>& Cards() const { return cards_; }
    AvatarCardHandler* CardNamed(const std::string& name) const;

private:
    Engine::Task<PurchaseResult> Buy(AvatarModel model);
    AvatarCardHandler* NewCard(const std::string& name);
    const AvatarModel* Listed(const std::string& name) const;
    std::vector<AvatarCardHandler*> cards_;
    int build_ = 0;  // each build's number; an older build stops at its next step
};

}  // namespace Brenvo::Controllers
