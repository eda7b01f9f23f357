/*
 * Counts wins and losses in one row per player, created by the first result. RecordMatchResult
 * puts both sides in one transaction, so a win is not stored without its loss.
 */
#include "server/storage/PlayerStatsStore.h"

#include "server/storage/Database.h"
#include "server/storage/Statement.h"

namespace BrenvoServer::Storage {

// An unknown user id selects no row, so nothing is inserted and no foreign key fails. The casts
// give PostgreSQL a type for bare parameters in a SELECT list.
void PlayerStatsStore::Add(int64_t userId, int wins, int losses) {
    auto lock = db_.Lock();
    db_.Prepare(
           "INSERT INTO player_stats (user_id, wins, losses) "
           "SELECT CAST(?1 AS BIGINT), CAST(?2 AS BIGINT), CAST(?3 AS BIGINT) WHERE EXISTS "
           "(SELECT 1 FROM users WHERE id = ?1) ON CONFLICT(user_id) DO UPDATE SET "
           "wins = player_stats.wins + ?2, losses = player_stats.losses + ?3")
        .Bind(1, userId)
        .Bind(2, wins)
        .Bind(3, losses)
        .Run();
}

void PlayerStatsStore::AddWin(int64_t userId) { Add(userId, 1, 0); }
void PlayerStatsStore::AddLose(int64_t userId) { Add(userId, 0, 1); }

void PlayerStatsStore::RecordMatchResult(int64_t winnerId, int64_t loserId) {
    Transaction tx(db_);
    AddWin(winnerId);
    AddLose(loserId);
    tx.Commit();
}

WinLose PlayerStatsStore::Counts(int64_t userId) {
    auto lock = db_.Lock();
    auto s = db_.Prepare("SELECT wins, losses FROM player_stats WHERE user_id = ?1");
    // A player without a recorded match has no row and gets 0 and 0.
    if (!s.Bind(1, userId).Step()) return {};
    return {s.Int(0), s.Int(1)};
}

}  // namespace BrenvoServer::Storage
