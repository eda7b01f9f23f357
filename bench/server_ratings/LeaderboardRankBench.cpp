// A player's rank among 1,000,000 rated players on SQLite: RankOf (the players counted per rating point,
// then a count inside one point) against the plain count of everybody rated higher over the board's
// index. Players of every rank are asked, so the plain count's cost is its mean.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <random>

#include "server/storage/Database.h"
#include "server/storage/RatingStore.h"
#include "server/storage/Statement.h"

namespace {

namespace Storage = BrenvoServer::Storage;
constexpr int kPlayers = 1'000'000;

class Board {
public:
    Board() {
        path_ = (std::filesystem::temp_directory_path() / ("brenvo-rank-bench-" + std::to_string(::getpid())))
                    .string();
        std::filesystem::remove(path_);
        db_ = std::make_unique<Storage::Database>(path_);
        // Ratings about N(1500, 300) from a cheap hash of the id; one player in 10,000 banned.
        db_->Exec("BEGIN");
        db_->Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                  std::to_string(kPlayers) +
                  ") INSERT INTO users (id, user_name, display_name, password_hash, is_banned, created_at) "
                  "SELECT i, 'p' || i, 'p' || i, 'x', i % 10000 = 0, 0 FROM n");
        db_->Exec(
            "INSERT INTO board_entries (match_type, week, user_id, rating) SELECT 1, 0, id, "
            "1500000 + ((id * 2654435761) % 600001) - 300000 + ((id * 40503) % 300001) - 150000 FROM users");
        db_->Exec(
            "INSERT INTO board_points (match_type, week, point, players) SELECT match_type, week, "
            "CASE WHEN rating >= 0 THEN rating / 1000 ELSE -((-rating + 999) / 1000) END AS p, COUNT(*) "
            "FROM board_entries GROUP BY match_type, week, p");
        db_->Exec("COMMIT");
        db_->Exec("ANALYZE");
    }
    ~Board() {
        db_.reset();
        std::filesystem::remove(path_);
    }
    Storage::Database& Db() { return *db_; }

private:
    std::string path_;
    std::unique_ptr<Storage::Database> db_;
};

Board& Shared() {
    static Board board;
    return board;
}

void RankByPointCounts(benchmark::State& state) {
    Storage::RatingStore ratings(Shared().Db());
    std::mt19937 random(1);
    for (auto _ : state) {
        const int64_t id = 1 + random() % kPlayers;
        benchmark::DoNotOptimize(ratings.RankOf(id, 1, 0));
    }
}

void RankByPlainCount(benchmark::State& state) {
    Storage::Database& db = Shared().Db();
    std::mt19937 random(1);
    for (auto _ : state) {
        const int64_t id = 1 + random() % kPlayers;
        auto lock = db.Lock();
        int64_t rating = 0;
        {
            auto s = db.Prepare(
                "SELECT rating FROM board_entries WHERE match_type = 1 AND week = 0 AND user_id = ?1");
            s.Bind(1, id).Step();
            rating = s.Int(0);
        }
        auto s = db.Prepare(
            "SELECT COUNT(*) FROM board_entries e JOIN users u ON u.id = e.user_id WHERE e.match_type = 1 "
            "AND "
            "e.week = 0 AND u.is_banned = 0 AND (e.rating > ?1 OR (e.rating = ?1 AND e.user_id < ?2))");
        s.Bind(1, rating).Bind(2, id).Step();
        benchmark::DoNotOptimize(s.Int(0));
    }
}

BENCHMARK(RankByPointCounts)->Unit(benchmark::kMicrosecond);
BENCHMARK(RankByPlainCount)->Unit(benchmark::kMicrosecond)->Iterations(20);

}  // namespace
