/*
 * Routes coin reads and changes to the user web service and keeps the encrypted local copy.
 * Changes go out through RefreshOnlineCoin, which starts the awaitable version and does not wait
 * for it. The local copy is not touched by a change; AutoSyncCoin brings it up to date by reading
 * the service and storing the answer.
 */
#include "campaign/CoinController.h"

#include <stdexcept>

#include "api/ApiRequests/UserApiRequests.h"
#include "settings/EncyptionPrefs.h"

namespace Brenvo::Controllers {

using ApiRequests::UserApiRequests;
using Library::EncyptionPrefs;

CoinController::CoinController() = default;

CoinController::~CoinController() {
    if (Instance == this) Instance = nullptr;
}

void CoinController::Awake() { Instance = this; }

void CoinController::OnDestroy() {
    // Cleared only if it still points here, so that an old controller going away does not erase a
    // newer one that has taken its place.
    if (Instance == this) Instance = nullptr;
}

// A failed read throws instead of giving 0, so it cannot be mistaken for an empty purse. In
// AutoSyncCoinAsync this also means the stored copy keeps its last value.
Engine::Task<int> CoinController::GetCoin() {
    const std::optional<Models::User> user = co_await UserApiRequests::GetUserInfo(false);
    if (!user) throw std::runtime_error("the player's coins could not be read");
    co_return user->Coin;
}

void CoinController::AddCoin(int amount, std::string reason) { RefreshOnlineCoin(std::move(reason), amount); }

void CoinController::SubtractCoin(int amount, std::string reason) {
    RefreshOnlineCoin(std::move(reason), amount);
}

void CoinController::RefreshOnlineCoin(std::string reason, int amount) {
    // The lambda takes its values as parameters, which are kept in the coroutine's frame. Captures
    // would live in the temporary lambda and be gone once the coroutine resumes.
    Engine::Spawn(
        [](std::string r, int a) -> Engine::Task<void> { co_await RefreshOnlineCoinAsync(std::move(r), a); }(
                                     std::move(reason), amount),
        "RefreshOnlineCoin");
}

Engine::Task<bool> CoinController::RefreshOnlineCoinAsync(std::string reason, int amount) {
    co_return co_await UserApiRequests::EditCoin(std::move(reason), amount);
}

void CoinController::RefreshCoin(int validCoin) { EncyptionPrefs::SetEncryptedData("Coin", validCoin); }

void CoinController::AutoSyncCoin() { Engine::Spawn(AutoSyncCoinAsync(), "AutoSyncCoin"); }

Engine::Task<void> CoinController::AutoSyncCoinAsync() {
    const int coins = co_await GetCoin();
    RefreshCoin(coins);
}

bool CoinController::CompareDesiredAAACoinToUserCoin(int amount) {
    const std::optional<int> local = EncyptionPrefs::GetEncryptedDataInt("Coin");
    return local && amount >= *local;
}

}  // namespace Brenvo::Controllers
