#include "server/storage/RatingStore.h"

#include <algorithm>
#include <cmath>

#include "server/storage/Database.h"
#include "server/storage/Statement.h"

namespace BrenvoServer::Storage {

namespace {

constexpr int64_t kDayMs = 86'400'000;
constexpr int64_t kTehranOffsetMs = 12'600'000;  // UTC+3:30, without daylight saving since 2022
constexpr double kMilli = 1000;
constexpr double kMicro = 1'000'000;

int64_t ToMilli(double value) { return std::llround(value * kMilli); }
int64_t ToMicro(double value) { return std::llround(value * kMicro); }

// The whole rating point a stored rating is counted under.
int64_t PointOf(int64_t rating) { return rating >= 0 ? rating / 1000 : -((-rating + 999) / 1000); }

int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

}  // namespace

int64_t TehranWeekStart(int64_t unixMs) {
    const int64_t day = FloorDiv(unixMs + kTehranOffsetMs, kDayMs);  // 0 was Thursday 1970-01-01
    const int64_t sinceSaturday = ((day + 5) % 7 + 7) % 7;
    return (day - sinceSaturday) * kDayMs - kTehranOffsetMs;
}

RecordOutcome RatingStore::Record(const MatchResult& result) {
    RecordOutcome outcome;
    Transaction tx(db_);
    db_.Prepare("INSERT INTO applied_results (result_key, applied_at) VALUES (?1, ?2) ON CONFLICT DO NOTHING")
        .Bind(1, result.key)
        .Bind(2, result.at)
        .Run();
    if (db_.Changes() == 0) return outcome;
    outcome.applied = true;
    if (result.winner) AddToRecord(result.winner, true, result.winnerWords);
    if (result.loser) AddToRecord(result.loser, false, result.loserWords);
    if (result.winner && result.loser && result.winner != result.loser) Rate(result, outcome);
    tx.Commit();
    return outcome;
}

void RatingStore::AddToRecord(int64_t userId, bool won, const WordsPlayed& words) {
    db_.Prepare(
           "INSERT INTO player_stats (user_id, wins, losses) SELECT CAST(?1 AS BIGINT), 0, 0 WHERE EXISTS "
           "(SELECT 1 FROM users WHERE id = ?1) ON CONFLICT(user_id) DO NOTHING")
        .Bind(1, userId)
        .Run();
    int64_t streak = 0, bestStreak = 0, bestPoints = 0;
    std::string longest, best;
    {
        auto s = db_.Prepare(db_.Pick(
            "SELECT current_streak, best_streak, longest_word, best_word, best_word_points FROM player_stats "
            "WHERE user_id = ?1",
            "SELECT current_streak, best_streak, longest_word, best_word, best_word_points FROM player_stats "
            "WHERE user_id = ?1 FOR UPDATE"));
        if (!s.Bind(1, userId).Step()) return;  // the account is gone
        streak = s.Int(0);
        bestStreak = s.Int(1);
        longest = s.Text(2);
        best = s.Text(3);
        bestPoints = s.Int(4);
    }
    streak = won ? streak + 1 : 0;
    bestStreak = std::max(bestStreak, streak);
    // Lengths in code points: every letter of the game is one 16-bit character.
    const auto length = [](const std::string& text) {
        return std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; });
    };
    if (length(words.longest) > length(longest)) longest = words.longest;
    if (words.bestPoints > bestPoints) {
        best = words.best;
        bestPoints = words.bestPoints;
    }
    db_.Prepare(
           "UPDATE player_stats SET wins = wins + ?2, losses = losses + ?3, current_streak = ?4, "
           "best_streak = ?5, longest_word = ?6, best_word = ?7, best_word_points = ?8 WHERE user_id = ?1")
        .Bind(1, userId)
        .Bind(2, won ? 1 : 0)
        .Bind(3, won ? 0 : 1)
        .Bind(4, streak)
        .Bind(5, bestStreak)
        .Bind(6, longest)
        .Bind(7, best)
        .Bind(8, bestPoints)
        .Run();
}

void RatingStore::Rate(const MatchResult& result, RecordOutcome& outcome) {
    {
        auto s = db_.Prepare("SELECT COUNT(*) FROM users WHERE id = ?1 OR id = ?2");
        s.Bind(1, result.winner).Bind(2, result.loser).Step();
        if (s.Int(0) != 2) return;
    }
    // Rows locked in account order, so that two results of the same pair never wait on each other.
    const int64_t ids[2] = {std::min(result.winner, result.loser), std::max(result.winner, result.loser)};
    Glicko2Rating stored[2];
    for (int i = 0; i < 2; ++i) {
        const Glicko2Rating fresh;
        db_.Prepare(
               "INSERT INTO ratings (user_id, match_type, rating, deviation, volatility, games, updated_at) "
               "VALUES (?1, ?2, ?3, ?4, ?5, 0, ?6) ON CONFLICT DO NOTHING")
            .Bind(1, ids[i])
            .Bind(2, result.matchType)
            .Bind(3, ToMilli(fresh.rating))
            .Bind(4, ToMilli(fresh.deviation))
            .Bind(5, ToMicro(fresh.volatility))
            .Bind(6, result.at)
            .Run();
        auto s = db_.Prepare(db_.Pick(
            "SELECT rating, deviation, volatility FROM ratings WHERE user_id = ?1 AND match_type = ?2",
            "SELECT rating, deviation, volatility FROM ratings WHERE user_id = ?1 AND match_type = ?2 "
            "FOR UPDATE"));
        s.Bind(1, ids[i]).Bind(2, result.matchType).Step();
        stored[i] = {s.Int(0) / kMilli, s.Int(1) / kMilli, s.Int(2) / kMicro};
    }
    const Glicko2Rating& winner = stored[ids[0] == result.winner ? 0 : 1];
    const Glicko2Rating& loser = stored[ids[0] == result.winner ? 1 : 0];
    const Glicko2Game winnerGame[] = {{loser, 1}};
    const Glicko2Game loserGame[] = {{winner, 0}};
    const RatingChange changes[2] = {{result.winner, winner, Glicko2Update(winner, winnerGame)},
                                     {result.loser, loser, Glicko2Update(loser, loserGame)}};
    const int64_t week = TehranWeekStart(result.at);
    for (const RatingChange& change : changes) {
        SaveRating(change.userId, result.matchType, change.before, change.after, result.at);
        PlaceOnBoard(change.userId, result.matchType, 0, ToMilli(change.after.rating));
        PlaceOnBoard(change.userId, result.matchType, week, ToMilli(change.after.rating));
        outcome.changes.push_back(change);
    }
}

void RatingStore::SaveRating(int64_t userId, int matchType, const Glicko2Rating& before,
                             const Glicko2Rating& after, int64_t at) {
    db_.Prepare(
           "UPDATE ratings SET rating = ?3, deviation = ?4, volatility = ?5, games = games + 1, updated_at = "
           "?6 "
           "WHERE user_id = ?1 AND match_type = ?2")
        .Bind(1, userId)
        .Bind(2, matchType)
        .Bind(3, ToMilli(after.rating))
        .Bind(4, ToMilli(after.deviation))
        .Bind(5, ToMicro(after.volatility))
        .Bind(6, at)
        .Run();
    db_.Prepare(
           "INSERT INTO rating_history (user_id, match_type, rating, change, at) VALUES (?1, ?2, ?3, ?4, ?5)")
        .Bind(1, userId)
        .Bind(2, matchType)
        .Bind(3, ToMilli(after.rating))
        .Bind(4, ToMilli(after.rating) - ToMilli(before.rating))
        .Bind(5, at)
        .Run();
}

std::optional<int64_t> RatingStore::StoredRating(int64_t userId, int matchType, int64_t week) {
    auto s =
        db_.Prepare("SELECT rating FROM board_entries WHERE match_type = ?1 AND week = ?2 AND user_id = ?3");
    if (!s.Bind(1, matchType).Bind(2, week).Bind(3, userId).Step()) return std::nullopt;
    return s.Int(0);
}

void RatingStore::PlaceOnBoard(int64_t userId, int matchType, int64_t week, int64_t rating) {
    if (const auto old = StoredRating(userId, matchType, week)) {
        db_.Prepare(
               "UPDATE board_points SET players = players - 1 WHERE match_type = ?1 AND week = ?2 AND point "
               "= ?3")
            .Bind(1, matchType)
            .Bind(2, week)
            .Bind(3, PointOf(*old))
            .Run();
        db_.Prepare(
               "UPDATE board_entries SET rating = ?4 WHERE match_type = ?1 AND week = ?2 AND user_id = ?3")
            .Bind(1, matchType)
            .Bind(2, week)
            .Bind(3, userId)
            .Bind(4, rating)
            .Run();
    } else {
        db_.Prepare("INSERT INTO board_entries (match_type, week, user_id, rating) VALUES (?1, ?2, ?3, ?4)")
            .Bind(1, matchType)
            .Bind(2, week)
            .Bind(3, userId)
            .Bind(4, rating)
            .Run();
    }
    db_.Prepare(
           "INSERT INTO board_points (match_type, week, point, players) VALUES (?1, ?2, ?3, 1) "
           "ON CONFLICT (match_type, week, point) DO UPDATE SET players = board_points.players + 1")
        .Bind(1, matchType)
        .Bind(2, week)
        .Bind(3, PointOf(rating))
        .Run();
}

Glicko2Rating RatingStore::RatingOf(int64_t userId, int matchType) {
    auto lock = db_.Lock();
    auto s = db_.Prepare(
        "SELECT rating, deviation, volatility FROM ratings WHERE user_id = ?1 AND match_type = ?2");
    if (!s.Bind(1, userId).Bind(2, matchType).Step()) return {};
    return {s.Int(0) / kMilli, s.Int(1) / kMilli, s.Int(2) / kMicro};
}

PlayerRecord RatingStore::RecordOf(int64_t userId, int historyLimit) {
    auto lock = db_.Lock();
    PlayerRecord record;
    {
        auto s = db_.Prepare(
            "SELECT wins, losses, current_streak, best_streak, longest_word, best_word, best_word_points "
            "FROM player_stats WHERE user_id = ?1");
        if (s.Bind(1, userId).Step()) {
            record.wins = s.Int(0);
            record.losses = s.Int(1);
            record.currentStreak = s.Int(2);
            record.bestStreak = s.Int(3);
            record.longestWord = s.Text(4);
            record.bestWord = s.Text(5);
            record.bestWordPoints = s.Int(6);
        }
    }
    {
        auto s = db_.Prepare(
            "SELECT match_type, rating, deviation, volatility, games FROM ratings WHERE user_id = ?1");
        s.Bind(1, userId);
        while (s.Step()) {
            const int64_t type = s.Int(0);
            if (type != 0 && type != 1) continue;
            record.ratings[type] = Glicko2Rating{s.Int(1) / kMilli, s.Int(2) / kMilli, s.Int(3) / kMicro};
            record.games[type] = s.Int(4);
        }
    }
    auto s = db_.Prepare(
        "SELECT match_type, rating, change, at FROM rating_history WHERE user_id = ?1 ORDER BY id DESC LIMIT "
        "?2");
    s.Bind(1, userId).Bind(2, historyLimit);
    while (s.Step())
        record.history.push_back(
            {static_cast<int>(s.Int(0)), s.Int(1) / kMilli, s.Int(2) / kMilli, s.Int(3)});
    return record;
}

std::vector<BoardRow> RatingStore::Top(int matchType, int64_t week, int limit) {
    auto lock = db_.Lock();
    auto s = db_.Prepare(
        "SELECT e.user_id, e.rating, u.user_name, u.avatar FROM board_entries e JOIN users u ON u.id = "
        "e.user_id "
        "WHERE e.match_type = ?1 AND e.week = ?2 AND u.is_banned = 0 ORDER BY e.rating DESC, e.user_id LIMIT "
        "?3");
    s.Bind(1, matchType).Bind(2, week).Bind(3, limit);
    std::vector<BoardRow> rows;
    while (s.Step())
        rows.push_back(
            {static_cast<int64_t>(rows.size()) + 1, s.Int(0), s.Text(2), s.Text(3), s.Int(1) / kMilli});
    return rows;
}

std::optional<int64_t> RatingStore::RankOf(int64_t userId, int matchType, int64_t week) {
    auto lock = db_.Lock();
    const auto rating = StoredRating(userId, matchType, week);
    if (!rating) return std::nullopt;
    {
        auto s = db_.Prepare("SELECT is_banned FROM users WHERE id = ?1");
        if (!s.Bind(1, userId).Step() || s.Int(0) != 0) return std::nullopt;
    }
    const int64_t point = PointOf(*rating);
    int64_t rank = 1;
    {
        auto s = db_.Prepare(
            "SELECT COALESCE(SUM(players), 0) FROM board_points WHERE match_type = ?1 AND week = ?2 AND "
            "point > ?3");
        s.Bind(1, matchType).Bind(2, week).Bind(3, point).Step();
        rank += s.Int(0);
    }
    {
        auto s = db_.Prepare(
            "SELECT COUNT(*) FROM board_entries WHERE match_type = ?1 AND week = ?2 AND rating < ?3 AND "
            "rating >= ?4 AND (rating > ?4 OR user_id < ?5)");
        s.Bind(1, matchType)
            .Bind(2, week)
            .Bind(3, (point + 1) * 1000)
            .Bind(4, *rating)
            .Bind(5, userId)
            .Step();
        rank += s.Int(0);
    }
    {
        // Banned players are few; they stay counted per point and are taken out here.
        auto s = db_.Prepare(
            "SELECT COUNT(*) FROM users u JOIN board_entries e ON e.match_type = ?1 AND e.week = ?2 AND "
            "e.user_id = u.id WHERE u.is_banned = 1 AND (e.rating > ?3 OR (e.rating = ?3 AND e.user_id < "
            "?4))");
        s.Bind(1, matchType).Bind(2, week).Bind(3, *rating).Bind(4, userId).Step();
        rank -= s.Int(0);
    }
    return rank;
}

std::vector<BoardRow> RatingStore::Around(int64_t userId, int matchType, int64_t week, int around) {
    auto lock = db_.Lock();
    const auto rank = RankOf(userId, matchType, week);
    if (!rank) return {};
    const int64_t rating = *StoredRating(userId, matchType, week);
    const auto read = [&](const char* sql) {
        auto s = db_.Prepare(sql);
        s.Bind(1, matchType).Bind(2, week).Bind(3, rating).Bind(4, userId).Bind(5, around);
        std::vector<BoardRow> rows;
        while (s.Step()) rows.push_back({0, s.Int(0), s.Text(2), s.Text(3), s.Int(1) / kMilli});
        return rows;
    };
    std::vector<BoardRow> above = read(
        "SELECT e.user_id, e.rating, u.user_name, u.avatar FROM board_entries e JOIN users u ON u.id = "
        "e.user_id "
        "WHERE e.match_type = ?1 AND e.week = ?2 AND e.rating >= ?3 AND (e.rating > ?3 OR e.user_id < ?4) "
        "AND "
        "u.is_banned = 0 ORDER BY e.rating, e.user_id DESC LIMIT ?5");
    const std::vector<BoardRow> me = read(
        "SELECT e.user_id, e.rating, u.user_name, u.avatar FROM board_entries e JOIN users u ON u.id = "
        "e.user_id "
        "WHERE e.match_type = ?1 AND e.week = ?2 AND e.rating = ?3 AND e.user_id = ?4 AND ?5 >= 0");
    const std::vector<BoardRow> below = read(
        "SELECT e.user_id, e.rating, u.user_name, u.avatar FROM board_entries e JOIN users u ON u.id = "
        "e.user_id "
        "WHERE e.match_type = ?1 AND e.week = ?2 AND e.rating <= ?3 AND (e.rating < ?3 OR e.user_id > ?4) "
        "AND "
        "u.is_banned = 0 ORDER BY e.rating DESC, e.user_id LIMIT ?5");
    std::vector<BoardRow> rows;
    for (size_t i = above.size(); i-- > 0;) {
        rows.push_back(above[i]);
        rows.back().rank = *rank - static_cast<int64_t>(i) - 1;
    }
    for (BoardRow row : me) {
        row.rank = *rank;
        rows.push_back(row);
    }
    for (size_t i = 0; i < below.size(); ++i) {
        rows.push_back(below[i]);
        rows.back().rank = *rank + static_cast<int64_t>(i) + 1;
    }
    return rows;
}

}  // namespace BrenvoServer::Storage
