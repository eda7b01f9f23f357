/*
 * Runs the store panel where the player picks a quantity of hints and pays for them with coins.
 * Start publishes the instance and loads the coin and heart labels, the latter again every second,
 * while Update keeps the quantity in range and redraws quantity and price. A purchase reads the
 * balance, asks for confirmation, and only then charges through CoinController and credits through
 * OfflineController. Despite its name, HeartCount is the number of hints to buy; the player's
 * hearts come from HeartSystem and are only displayed.
 */
#include "campaign/HeartStoreSystem.h"

#include <algorithm>

#include "campaign/CoinController.h"
#include "campaign/HeartSystem.h"
#include "campaign/OfflineController.h"
#include "engine/Log.h"
#include "engine/Ui.h"
#include "ui/Feedback.h"
#include "ui/GameSoundController.h"
#include "ui/MessageBoxesController.h"

namespace Brenvo::Controllers {

namespace {

// Fills the first {0} only; 3 is the marker's length. "{0} left" with "12" gives "12 left", and a
// text without the marker comes back unchanged.
std::string Replace(std::string text, const std::string& value) {
    const size_t at = text.find("{0}");
    if (at != std::string::npos) text.replace(at, 3, value);
    return text;
}

}  // namespace

HeartStoreSystem::HeartStoreSystem() = default;

// Clears the pointer only while it still names this object, so a newer store that has taken over
// in Start stays reachable.
HeartStoreSystem::~HeartStoreSystem() {
    if (instance == this) instance = nullptr;
}

void HeartStoreSystem::Start() {
    instance = this;
    refreshCoin();
    FetchHeart();
    InvokeRepeating(1, 1, [this] { FetchHeart(); });
}

// The labels are rewritten on each update, so the quantity buttons only need to change HeartCount.
void HeartStoreSystem::Update() {
    HeartCount = std::clamp(HeartCount, MinQuantity, MaxQuantity);
    if (StoreHeartCount) StoreHeartCount->text = std::to_string(HeartCount);
    if (StoreHeartPrice) StoreHeartPrice->text = Replace("{0} سکه", std::to_string(HeartCount * HintPrice));
}

void HeartStoreSystem::OnDestroy() {
    if (instance == this) instance = nullptr;
}

// At MaxQuantity a further press changes nothing, as SubtractHeart does at MinQuantity.
void HeartStoreSystem::AddHeart() { HeartCount = std::clamp(HeartCount + 1, MinQuantity, MaxQuantity); }

void HeartStoreSystem::SubtractHeart() { HeartCount = std::clamp(HeartCount - 1, MinQuantity, MaxQuantity); }

void HeartStoreSystem::BuyHeart() { Engine::Spawn(*this, BuyHeartAsync(), "BuyHeart"); }

Engine::Task<void> HeartStoreSystem::BuyHeartAsync() {
    if (MessageBoxesController::Instance) MessageBoxesController::Instance->PreloadNotif();
    // Fixed before the first wait, so pressing plus or minus while the balance loads or the
    // question is open does not alter the purchase.
    const int quantity = std::clamp(HeartCount, MinQuantity, MaxQuantity);
    // Throws when the record cannot be read, which ends the purchase before anything is asked or
    // charged.
    const int coins = co_await CoinController::GetCoin();
    const int cost = quantity * HintPrice;
    // A balance equal to the cost is enough.
    if (coins < cost) {
        if (MessageBoxesController* boxes = MessageBoxesController::Instance)
            boxes->SendNotif("سکه شما کافی نمی‌باشد", 3, Enums::NotifColor::Error);
        co_return;
    }
    // Looked up after the wait, since the box may have changed meanwhile. Without one nobody can
    // confirm, so nothing is bought.
    MessageBoxesController* boxes = MessageBoxesController::Instance;
    if (!boxes) co_return;
    boxes->SetMessageBox(
        Replace("مطمئنی {0} سکه پرداخت بشه؟  ", std::to_string(cost)),
        [this, quantity, cost] {
            // The coin display is read again once the service has answered the change, so it never
            // shows the balance from before the purchase. The charge itself must finish even when the
            // store closes meanwhile, so this work has no owner and checks for the store itself.
            Engine::Spawn(
                [](std::weak_ptr<void> alive, HeartStoreSystem* self, int cost) -> Engine::Task<void> {
                    // The amount is a signed change, so a cost of 300 is sent as -300.
                    co_await CoinController::RefreshOnlineCoinAsync(HintPurchaseReason, -cost);
                    if (!alive.expired()) self->fetchCoin();
                }(lifeToken(), this, cost),
                "BuyHeart");
            OfflineController::AddHelpMeta(quantity);
            if (GameSoundController::instance)
                GameSoundController::instance->PlaySpecificSound(Models::GameSounds::success);
            Feedback::Notify(Replace("{0} راهنما به شما اضافه شد", std::to_string(quantity)), 2,
                             Enums::NotifColor::Success);
        },
        [] {
            if (MessageBoxesController::Instance) MessageBoxesController::Instance->SetMessageFalse();
        });
}

// Credits hints without charging coins.
void HeartStoreSystem::AddHelp(int amount) { OfflineController::AddHelpMeta(amount); }

Engine::Task<void> HeartStoreSystem::RefreshCoin() {
    const int coins = co_await CoinController::GetCoin();
    if (CoinText) CoinText->text = std::to_string(coins);
}

void HeartStoreSystem::refreshCoin() { Engine::Spawn(*this, RefreshCoin(), "refreshCoin"); }

void HeartStoreSystem::fetchCoin() {
    refreshCoin();
    refreshCoin();
}

// The lambda takes the store as a parameter, not a capture: parameters are copied into the
// coroutine's frame, while captures would die with the temporary lambda at the first wait.
void HeartStoreSystem::FetchHeart() {
    Engine::Spawn(
        *this,
        [](HeartStoreSystem* self) -> Engine::Task<void> {
            const int hearts = co_await HeartSystem::GetCurrentHearts();
            if (self->heartCountLabel) self->heartCountLabel->text = std::to_string(hearts);
        }(this),
        "FetchHeart");
}

}  // namespace Brenvo::Controllers
