#pragma once
// The one place through which the game reads and changes coins. The balance is the web service's; an
// encrypted local copy lives under "Coin".

#include <string>

#include "engine/Object.h"
#include "engine/Task.h"

namespace Brenvo::Controllers {

class CoinController : public Engine::Component {
public:
    static inline CoinController* Instance = nullptr;

    CoinController();
    ~CoinController() override;
    void Awake() override;
    void OnDestroy() override;

    // The balance from the service; throws when the record cannot be read.
    static Engine::Task<int> GetCoin();
    // Both send `amount` unchanged with its reason: spenders pass the negative price.
    static void AddCoin(int amount, std::string reason);
    static void SubtractCoin(int amount, std::string reason);
    static void RefreshOnlineCoin(std::string reason, int amount);
    static Engine::Task<bool> RefreshOnlineCoinAsync(std::string reason, int amount);
    static void RefreshCoin(int validCoin);
    static void AutoSyncCoin();
    static Engine::Task<void> AutoSyncCoinAsync();
    static bool CompareDesiredAAACoinToUserCoin(int amount);
};

}  // namespace Brenvo::Controllers
