#pragma once
// Coin balances change only here: each change is one ledger row with its reason and the balance after
// it, written in the same transaction as the balance itself.

#include <cstdint>
#include <string>
#include <vector>

namespace BrenvoServer::Storage {

class Database;

enum class CoinOutcome { Applied, UserNotFound, InsufficientCoins, BalanceTooLarge };

struct CoinResult {
    CoinOutcome outcome = CoinOutcome::UserNotFound;
    int64_t balance = 0;
};

struct LedgerEntry {
    int64_t amount = 0;
    std::string reason;
    int64_t balanceAfter = 0;
    int64_t createdAt = 0;
};

class CoinLedger {
public:
    explicit CoinLedger(Database& db) : db_(db) {}

    // Refuses a change that would take the balance below 0 or above `maxBalance`.
    CoinResult Apply(int64_t userId, int64_t amount, const std::string& reason, int64_t maxBalance,
                     int64_t now);
    std::vector<LedgerEntry> Entries(int64_t userId);

private:
    Database& db_;
};

}  // namespace BrenvoServer::Storage
