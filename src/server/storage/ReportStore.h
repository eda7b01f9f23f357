#pragma once
// Reports that players file about other players, kept for moderation.

#include <cstdint>
#include <string>
#include <vector>

namespace BrenvoServer::Storage {

class Database;

struct PlayerReport {
    int64_t reporterId = 0;
    int64_t targetId = 0;
    std::string description;
    int64_t createdAt = 0;
};

class ReportStore {
public:
    explicit ReportStore(Database& db) : db_(db) {}

    void Add(const PlayerReport& report);
    std::vector<PlayerReport> AboutPlayer(int64_t targetId);

private:
    Database& db_;
};

}  // namespace BrenvoServer::Storage
