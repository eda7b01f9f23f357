#include "campaign/CoinController.h"

namespace Brenvo::Controllers {

CoinController::CoinController() = default;
CoinController::~CoinController() {
    if (Instance == this) Instance = nullptr;
}
void CoinController::Awake() { Instance = this; }
void CoinController::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}
Engine::Task<int> CoinController::GetCoin() { co_return 0; }
void CoinController::AddCoin(int, std::string) {}
void CoinController::SubtractCoin(int, std::string) {}
void CoinController::RefreshOnlineCoin(std::string, int) {}
Engine::Task<bool> CoinController::RefreshOnlineCoinAsync(std::string, int) { co_return false; }
void CoinController::RefreshCoin(int) {}
void CoinController::AutoSyncCoin() {}
Engine::Task<void> CoinController::AutoSyncCoinAsync() { co_return; }
bool CoinController::CompareDesiredAAACoinToUserCoin(int) { return false; }

}  // namespace Brenvo::Controllers
