/*
 * Writes player reports to the reports table and reads back those filed against one player. Both
 * methods take the database lock before preparing their statement, so the statement is reset
 * before the lock is released.
 */
#include "server/storage/ReportStore.h"

#include "server/storage/Database.h"
#include "server/storage/Statement.h"

namespace BrenvoServer::Storage {

void ReportStore::Add(const PlayerReport& report) {
    auto lock = db_.Lock();
    db_.Prepare(
           "INSERT INTO reports (reporter_id, target_id, description, created_at) VALUES (?1, ?2, ?3, ?4)")
        .Bind(1, report.reporterId)
        .Bind(2, report.targetId)
        .Bind(3, report.description)
        .Bind(4, report.createdAt)
        .Run();
}

// Returns reports in insertion order, or an empty vector when there are none.
std::vector<PlayerReport> ReportStore::AboutPlayer(int64_t targetId) {
    auto lock = db_.Lock();
    auto s = db_.Prepare(
        "SELECT reporter_id, target_id, description, created_at FROM reports WHERE target_id = ?1 ORDER BY "
        "id");
    s.Bind(1, targetId);
    std::vector<PlayerReport> reports;
    while (s.Step()) reports.push_back({s.Int(0), s.Int(1), s.Text(2), s.Int(3)});
    return reports;
}

}  // namespace BrenvoServer::Storage
