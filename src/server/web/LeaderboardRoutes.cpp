// The leaderboards (all-time and weekly, per match type) and a player's online record.

#include <atomic>
#include <cmath>

#include "server/storage/Storage.h"
#include "server/web/JsonBody.h"
#include "server/web/LeaderboardClock.h"
#include "server/web/Router.h"
#include "server/web/Routes.h"
#include "server/web/ServiceContext.h"

namespace BrenvoServer {

namespace {

// Atomic because handlers run on several threads and may read the offset while it is being set.
std::atomic<int64_t> clockOffsetMs{0};

constexpr int kMaxTop = 100;
constexpr int kMaxAround = 10;
constexpr int kHistoryLength = 30;

// The numbers are also the indexes into a record's ratings and games, so this mapping, TypeParam
// and the loop in RecordJson must change together.
const char* TypeName(int type) { return type == 0 ? "BattleRoyal" : "Classic"; }

// The names are matched exactly, case included, and a request without a type gets Classic.
int TypeParam(const RequestContext& ctx) {
    const std::string type = ctx.Query("type").value_or("Classic");
    if (type == "Classic") return 1;
    if (type == "BattleRoyal") return 0;
    throw BadRequest("type must be Classic or BattleRoyal");
}

// 0 for the all-time board, or the start of the week the leaderboard clock is in.
int64_t WeekParam(const RequestContext& ctx) {
    const std::string period = ctx.Query("period").value_or("all");
    if (period == "all") return 0;
    // The result does double duty: it selects the board in storage, and as a non-zero value it
    // tells BoardHead that the board is weekly.
    if (period == "week") return Storage::TehranWeekStart(LeaderboardNow());
    throw BadRequest("period must be all or week");
}

// Reads a count from 1 to max. The fallback is returned as it is, without the range check, so
// callers must pass one that fits.
int CountParam(const RequestContext& ctx, const char* name, int fallback, int max) {
    const auto text = ctx.Query(name);
    if (!text) return fallback;
    const int64_t value = ParseIdText(*text, name);
    if (value < 1 || value > max)
        throw BadRequest(std::string(name) + " must be 1 to " + std::to_string(max));
    // The value stays 64 bits wide until the range check has passed, so this cast cannot cut off
    // digits.
    return static_cast<int>(value);
}

// Halves round away from zero: 1499.5 is shown as 1500 and a change of -7.5 as -8. Storage keeps
// the fractions; only the answer is rounded.
int64_t Points(double rating) { return std::llround(rating); }

// The rank is taken from the row and not from its place in the list, because the rows around a
// player need not start at rank 1.
Json RowsJson(const std::vector<Storage::BoardRow>& rows) {
    Json list = Json::array();
    for (const auto& row : rows)
        list.push_back({{"Rank", row.rank},
                        {"UserId", row.userId},
                        {"Username", row.userName},
                        {"Avatar", row.avatar},
                        {"Rating", Points(row.rating)}});
    return list;
}

// Builds the part both board answers share. A week of 0 gives the period "all" and leaves
// WeekStart out altogether.
Json BoardHead(int type, int64_t week) {
    Json answer;
    answer["Type"] = TypeName(type);
    answer["Period"] = week ? "week" : "all";
    if (week) answer["WeekStart"] = week;
    return answer;
}

// The same record serves the owner and other players; own only decides whether History is added.
// Without it the member is absent, not an empty list.
Json RecordJson(const Storage::PlayerRecord& record, int64_t userId, bool own) {
    Json answer;
    answer["UserId"] = userId;
    answer["Win"] = record.wins;
    answer["Lose"] = record.losses;
    answer["CurrentStreak"] = record.currentStreak;
    answer["BestStreak"] = record.bestStreak;
    answer["LongestWord"] = record.longestWord;
    answer["BestWord"] = record.bestWord;
    answer["BestWordPoints"] = record.bestWordPoints;
    Json ratings = Json::object();
    for (int type = 0; type < 2; ++type) {
        // A match type without a stored rating is shown with the default values of Glicko2Rating,
        // so both types appear in every answer.
        const Storage::Glicko2Rating rating = record.ratings[type].value_or(Storage::Glicko2Rating{});
        ratings[TypeName(type)] = {{"Rating", Points(rating.rating)},
                                   {"Deviation", Points(rating.deviation)},
                                   {"Games", record.games[type]}};
    }
    answer["Ratings"] = std::move(ratings);
    if (own) {
        Json history = Json::array();
        for (const auto& entry : record.history)
            history.push_back({{"Type", TypeName(entry.matchType)},
                               {"Rating", Points(entry.rating)},
                               {"Change", Points(entry.change)},
                               {"At", entry.at}});
        answer["History"] = std::move(history);
    }
    return answer;
}

}  // namespace

// WeekParam reads its time here, so an offset moves the boards to another week while code that
// calls ServiceContext::Now directly keeps the real time.
int64_t LeaderboardNow() { return ServiceContext::Now() + clockOffsetMs.load(); }
void SetLeaderboardClockOffset(int64_t ms) { clockOffsetMs.store(ms); }

void AddLeaderboardRoutes(Router& router, ServiceContext& svc) {
    router.Add("GET", "/api/Leaderboard", Access::Authenticated, [&svc](RequestContext& ctx) {
        const int type = TypeParam(ctx);
        const int64_t week = WeekParam(ctx);
        // The limit is also the default: a request without top gets 100 entries.
        const int top = CountParam(ctx, "top", kMaxTop, kMaxTop);
        Json answer = BoardHead(type, week);
        answer["Entries"] = RowsJson(svc.storage.ratings.Top(type, week, top));
        return JsonResponse(answer);
    });

    router.Add("GET", "/api/Leaderboard/me", Access::Authenticated, [&svc](RequestContext& ctx) {
        const int type = TypeParam(ctx);
        const int64_t week = WeekParam(ctx);
        const int around = CountParam(ctx, "around", 5, kMaxAround);
        const auto rows = svc.storage.ratings.Around(ctx.userId, type, week, around);
        Json answer = BoardHead(type, week);
        // Set to null first, so the member is present even when the caller has no row on this
        // board.
        answer["Rank"] = nullptr;
        for (const auto& row : rows)
            if (row.userId == ctx.userId) answer["Rank"] = row.rank;
        answer["Entries"] = RowsJson(rows);
        return JsonResponse(answer);
    });

    // Without userId, or with the caller's own: the whole record; another player's without the history.
    router.Add("GET", "/api/Users/Record", Access::Authenticated, [&svc](RequestContext& ctx) {
        const auto idText = ctx.Query("userId");
        // Naming one's own id is the same as leaving it out: own becomes true and the lookup below
        // is skipped.
        const int64_t id = idText ? ParseIdText(*idText, "userId") : ctx.userId;
        const bool own = id == ctx.userId;
        if (!own) {
            // A banned player is answered exactly like an unknown one, so the reply does not tell
            // the two apart.
            const auto user = svc.storage.users.FindById(id);
            if (!user || user->isBanned) throw ApiError(404, ApiResult::UserNotFound, "no such player");
        }
        return JsonResponse(RecordJson(svc.storage.ratings.RecordOf(id, kHistoryLength), id, own));
    });
}

}  // namespace BrenvoServer
