#pragma once
// The store's heart and hint panel: shows coins and hearts and sells hints for coins.

#include <memory>

#include "engine/Object.h"
#include "engine/Task.h"

namespace Engine {
class Text;
}

namespace Brenvo::Controllers {

class HeartStoreSystem : public Engine::Component {
public:
    static inline HeartStoreSystem* instance = nullptr;

    static constexpr int HintPrice = 450;
    static constexpr int MinQuantity = 1;
    static constexpr int MaxQuantity = 100;
    static constexpr const char* HintPurchaseReason = "خرید راهنما";

    int HeartCount = 2;  // the number of hints to buy
    Engine::Text* StoreHeartCount = nullptr;
    Engine::Text* StoreHeartPrice = nullptr;
    Engine::Text* heartCountLabel = nullptr;
    Engine::Text* CoinText = nullptr;

    HeartStoreSystem();
    ~HeartStoreSystem() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    void AddHeart();
    void SubtractHeart();
    void BuyHeart();
    Engine::Task<void> BuyHeartAsync();
    void AddHelp(int amount);
    Engine::Task<void> RefreshCoin();
    void refreshCoin();
    void fetchCoin();
    void FetchHeart();

private:
};

}  // namespace Brenvo::Controllers
