/*
 * Builds price texts, maps a purchase result to the message the player sees, and schedules a
 * shelf's refresh after a purchase.
 */
#include "rewards/Store/StoreFeedback.h"

#include "campaign/HeartStoreSystem.h"
#include "ui/Feedback.h"

namespace Brenvo::Rewards {

std::string PriceText(int price) { return std::to_string(price) + " سکه "; }

bool ShowRefusal(PurchaseResult result) {
    // Paid counts as success although the item is not written yet: the coins are gone, so asking
    // for another try would mislead.
    switch (result) {
        case PurchaseResult::NotEnoughCoins:
            Feedback::SingleBox("سکه‌های شما کافی نمی‌باشد");
            return true;
        case PurchaseResult::Refused:
        case PurchaseResult::Unavailable:
            Feedback::Notify("خرید انجام نشد، دوباره امتحان کنید", 3, Enums::NotifColor::Error);
            return true;
        case PurchaseResult::AlreadyOwned:
        case PurchaseResult::Bought:
        case PurchaseResult::Paid:
            return false;
    }
    return false;
}

void RebuildLater(Engine::Component& shelf, std::function<Engine::Task<void>()> build) {
    // `build` is passed to the coroutine as a parameter because parameters are copied into its
    // frame; a capture would die with the temporary lambda while the coroutine is still suspended.
    shelf.Invoke(2.0f, [&shelf, build = std::move(build)] {
        // The coin display is the store's own work: it is read again even if the shelf goes meanwhile.
        Engine::Spawn(
            shelf,
            [](std::function<Engine::Task<void>()> build) -> Engine::Task<void> {
                // Without a store the coin step is skipped and the shelf is still rebuilt.
                if (auto* store = Controllers::HeartStoreSystem::instance)
                    co_await Engine::Owned(*store, store->RefreshCoin(), "refreshCoin");
                co_await build();
            }(build),
            "RebuildShelf");
    });
}

}  // namespace Brenvo::Rewards
