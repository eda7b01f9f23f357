#pragma once
// Ratings per player and match type (Glicko-2), the all-time and weekly leaderboards, and each player's
// online record (streaks, best words, rating history). A result is applied once: every result carries a
// key (the match id), and a result whose key was applied before changes nothing, so a node that died
// before it could answer may record it again. Both players' changes go in one transaction.
//
// Match types are the protocol's numbers (BattleRoyal 0, Classic 1). A week starts on Saturday 00:00
// Tehran time (UTC+3:30); a weekly board holds the players with a result in that week.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "server/storage/Glicko2.h"

namespace BrenvoServer::Storage {

class Database;

// What one side did in a match, for the record: its longest word and its highest-scoring one (UTF-8).
struct WordsPlayed {
    std::string longest;
    std::string best;
    int bestPoints = 0;
};

struct MatchResult {
    std::string key;  // unique per match
    int matchType = 1;
    int64_t winner = 0;  // account ids; 0 a player without an account
    int64_t loser = 0;
    WordsPlayed winnerWords, loserWords;
    int64_t at = 0;  // Unix milliseconds
};

struct RatingChange {
    int64_t userId = 0;
    Glicko2Rating before, after;
};

struct RecordOutcome {
    bool applied = false;               // false: the key was applied before
    std::vector<RatingChange> changes;  // empty when the result was not rated
};

struct RatingHistoryEntry {
    int matchType = 1;
    double rating = 0;
    double change = 0;
    int64_t at = 0;
};

struct PlayerRecord {
    int64_t wins = 0, losses = 0;
    int64_t currentStreak = 0, bestStreak = 0;
    std::string longestWord, bestWord;
    int64_t bestWordPoints = 0;
    std::optional<Glicko2Rating> ratings[2];  // by match type; none before a rated result
    int64_t games[2] = {0, 0};
    std::vector<RatingHistoryEntry> history;  // newest first
};

struct BoardRow {
    int64_t rank = 0;
    int64_t userId = 0;
    std::string userName, avatar;
    double rating = 0;
};

// The Unix millisecond start of the week holding `unixMs`.
int64_t TehranWeekStart(int64_t unixMs);

class RatingStore {
public:
    explicit RatingStore(Database& db) : db_(db) {}

    // Applies the result: win and lose counts, streaks, best words, and when both sides have accounts
    // (two different ones), both ratings, the boards and the history.
    RecordOutcome Record(const MatchResult& result);

    // The rating a player would be matched by: a new player's when none is stored.
    Glicko2Rating RatingOf(int64_t userId, int matchType);
    PlayerRecord RecordOf(int64_t userId, int historyLimit);

    // week: 0 the all-time board, otherwise a TehranWeekStart. Banned players are left out.
    std::vector<BoardRow> Top(int matchType, int64_t week, int limit);
    // The player's row and up to `around` rows on either side; empty when not on the board (or banned).
    std::vector<BoardRow> Around(int64_t userId, int matchType, int64_t week, int around);
    // The player's rank on the board, none when not on it (or banned).
    std::optional<int64_t> RankOf(int64_t userId, int matchType, int64_t week);

private:
    void Rate(const MatchResult& result, RecordOutcome& outcome);
    void SaveRating(int64_t userId, int matchType, const Glicko2Rating& before, const Glicko2Rating& after,
                    int64_t at);
    void PlaceOnBoard(int64_t userId, int matchType, int64_t week, int64_t rating);
    void AddToRecord(int64_t userId, bool won, const WordsPlayed& words);
    std::optional<int64_t> StoredRating(int64_t userId, int matchType, int64_t week);
    Database& db_;
};

}  // namespace BrenvoServer::Storage
