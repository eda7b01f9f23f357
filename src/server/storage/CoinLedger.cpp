#include "server/storage/CoinLedger.h"

#include "server/storage/Database.h"
#include "server/storage/Statement.h"

namespace BrenvoServer::Storage {

CoinResult CoinLedger::Apply(int64_t userId, int64_t amount, const std::string& reason, int64_t maxBalance,
                             int64_t now) {
    Transaction tx(db_);
    // One conditional UPDATE checks and changes the balance: on PostgreSQL a concurrent change by
    // another process holds the row until it commits, and the condition is then checked again on the
    // balance it left, so no interleaving can take the balance out of range or lose a change.
    int64_t after = 0;
    {
        auto change = db_.Prepare(
            "UPDATE users SET coin = coin + ?2 WHERE id = ?1 AND coin + ?2 >= 0 AND coin + ?2 <= ?3 "
            "RETURNING coin");
        if (!change.Bind(1, userId).Bind(2, amount).Bind(3, maxBalance).Step()) {
            auto read = db_.Prepare("SELECT coin FROM users WHERE id = ?1");
            if (!read.Bind(1, userId).Step()) return {CoinOutcome::UserNotFound, 0};
            const int64_t balance = read.Int(0);
            return {balance + amount < 0 ? CoinOutcome::InsufficientCoins : CoinOutcome::BalanceTooLarge,
                    balance};
        }
        after = change.Int(0);
    }
    db_.Prepare(
           "INSERT INTO coin_ledger (user_id, amount, reason, balance_after, created_at) "
           "VALUES (?1, ?2, ?3, ?4, ?5)")
        .Bind(1, userId)
        .Bind(2, amount)
        .Bind(3, reason)
        .Bind(4, after)
        .Bind(5, now)
        .Run();
    tx.Commit();
    return {CoinOutcome::Applied, after};
}

std::vector<LedgerEntry> CoinLedger::Entries(int64_t userId) {
    auto lock = db_.Lock();
    auto s = db_.Prepare(
        "SELECT amount, reason, balance_after, created_at FROM coin_ledger WHERE user_id = ?1 ORDER BY id");
    s.Bind(1, userId);
    std::vector<LedgerEntry> entries;
    while (s.Step()) entries.push_back({s.Int(0), s.Text(1), s.Int(2), s.Int(3)});
    return entries;
}

}  // namespace BrenvoServer::Storage
