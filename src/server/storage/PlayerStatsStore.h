#pragma once
// Online win and lose counts. The web service only reads them; whoever referees a match records its
// result here (in-process, or through its own connection to the same database file).

#include <cstdint>

namespace BrenvoServer::Storage {

class Database;

struct WinLose {
    int64_t win = 0;
    int64_t lose = 0;
};

class PlayerStatsStore {
public:
    explicit PlayerStatsStore(Database& db) : db_(db) {}

    void AddWin(int64_t userId);
    void AddLose(int64_t userId);
    void RecordMatchResult(int64_t winnerId, int64_t loserId);
    WinLose Counts(int64_t userId);

private:
    void Add(int64_t userId, int wins, int losses);
    Database& db_;
};

}  // namespace BrenvoServer::Storage
