#pragma once
// The leaderboards and a player's online record (ratings, streaks, best words). Failures answer an
// empty result and write the standard warning lines.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/Task.h"

namespace Brenvo::ApiRequests {

struct LeaderboardRow {
    int64_t rank = 0;
    int64_t userId = 0;
    std::string userName, avatar;
    int rating = 0;
};

struct Leaderboard {
    std::vector<LeaderboardRow> entries;
    std::optional<int64_t> myRank;  // on the "me" board: none when the player is not on it
};

struct PlayerRatings {
    int rating = 1500;
    int deviation = 350;
    int64_t games = 0;
};

// One rated result of the player's, as the service computed it.
struct RatingChange {
    std::string matchType;  // "Classic" or "BattleRoyal"
    int rating = 0;         // after the result
    int change = 0;
    int64_t at = 0;  // milliseconds since the epoch
};

struct PlayerRecord {
    int64_t userId = 0;
    int64_t wins = 0, losses = 0, currentStreak = 0, bestStreak = 0;
    std::string longestWord, bestWord;
    int64_t bestWordPoints = 0;
    PlayerRatings classic, battleRoyal;
    std::vector<RatingChange> history;  // the player's own record only: newest first
};

class LeaderboardRequests {
public:
    // matchType "Classic" or "BattleRoyal"; weekly: this week's board, otherwise the all-time one.
    static Engine::Task<Leaderboard> GetTop(std::string matchType, bool weekly, int top);
    // The player's rank and the rows around it.
    static Engine::Task<Leaderboard> GetMine(std::string matchType, bool weekly);
    // userId 0: the player's own record.
    static Engine::Task<std::optional<PlayerRecord>> GetRecord(int64_t userId);
};

}  // namespace Brenvo::ApiRequests
