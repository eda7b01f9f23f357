#pragma once
// Buying an item of the store with coins, so that no purchase loses coins or items: the item must not be
// owned yet, the service's balance must cover the price, the charge must be accepted before anything is
// given, and an item whose charge went through but whose write failed stays in a local list of paid
// items and is recorded on the next try (the next purchase, shelf or menu).

#include <functional>
#include <string>
#include <vector>

#include "engine/Task.h"

namespace Brenvo::Controllers {

enum class PurchaseResult {
    Bought,          // charged and recorded
    AlreadyOwned,    // nothing charged
    NotEnoughCoins,  // nothing charged
    Refused,         // the service refused the charge (for example below zero): nothing given
    Unavailable,     // the balance or the owned list could not be read: nothing charged
    Paid,            // charged; the item could not be written yet and will be recorded on the next try
};

struct PurchaseOrder {
    std::string metaKey;  // the owned list: "BoughtAvatars" or "stickers"
    std::string name;     // the item's key in that list
    int price = 0;
    std::string reason;         // the coin ledger's reason
    bool equalIsEnough = true;  // whether a balance equal to the price buys the item
};

class StorePurchase {
public:
    static constexpr const char* PaidKey = "PaidPurchases";  // encrypted setting: items paid, not yet written

    static Engine::Task<PurchaseResult> Buy(PurchaseOrder order);
    // Writes every paid item into its owned list. True when none is left waiting.
    static Engine::Task<bool> RecordPaid();
    // The paid items waiting to be written, as (owned list, name).
    static std::vector<std::pair<std::string, std::string>> Paid();

    // Test seams: run after the balance was checked and before the charge goes out, and between an
    // accepted charge and the write of the item (tests change the balance or stop the service there).
    static inline std::function<void()> BeforeCharge;
    static inline std::function<void()> AfterCharge;
};

}  // namespace Brenvo::Controllers
