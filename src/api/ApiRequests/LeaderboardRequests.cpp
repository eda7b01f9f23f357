/*
 * Fetches leaderboards and player records and turns their JSON into plain structs. Both board
 * requests build a resource string and share GetBoard, which sends it and hands a successful body
 * to ReadBoard; a record has its own request and reads its ratings through ReadRatings. Optional
 * sections that are absent leave the struct defaults in place. A failed request is logged and
 * gives an empty board or nullopt.
 */
#include "api/ApiRequests/LeaderboardRequests.h"

#include "api/ApiRequests/ApiCall.h"
#include "api/GameConfig.h"
#include "api/Library/Extensions/RestClientExtensions.h"

namespace Brenvo::ApiRequests {

using namespace detail;
using Library::Extensions::RestClientExtensions;

namespace {

// For "Classic" and weekly this gives "type=Classic&period=week". The type is escaped so that it
// cannot add parameters of its own.
std::string BoardQuery(const std::string& matchType, bool weekly) {
    return "type=" + EscapeComponent(matchType) + "&period=" + (weekly ? "week" : "all");
}

// A missing or non-array "Entries" leaves the board empty rather than failing.
Leaderboard ReadBoard(const nlohmann::json& answer) {
    Leaderboard board;
    if (const auto it = answer.find("Entries"); it != answer.end() && it->is_array())
        for (const auto& row : *it)
            board.entries.push_back(
                {IntMember(row, "Rank"), IntMember(row, "UserId"), TextMember(row, "Username").value_or(""),
                 TextMember(row, "Avatar").value_or(""), static_cast<int>(IntMember(row, "Rating"))});
    // A missing or null "Rank" keeps myRank empty, so an unranked player is not confused with a
    // rank of 0.
    if (const auto it = answer.find("Rank"); it != answer.end() && it->is_number_integer())
        board.myRank = it->get<int64_t>();
    return board;
}

// Without an object for this type the defaults stand: rating 1500, deviation 350, no games. When
// the object is there, all three fields are overwritten from it.
PlayerRatings ReadRatings(const nlohmann::json& ratings, const char* type) {
    PlayerRatings out;
    const auto it = ratings.find(type);
    if (it == ratings.end() || !it->is_object()) return out;
    out.rating = static_cast<int>(IntMember(*it, "Rating"));
    out.deviation = static_cast<int>(IntMember(*it, "Deviation"));
    out.games = IntMember(*it, "Games");
    return out;
}

// The strings are taken by value because the coroutine frame must own them across the await;
// callers pass temporaries.
Engine::Task<Leaderboard> GetBoard(std::string label, std::string resource) {
    const auto client = GameConfig::GetApiClient(true);
    const RestResponse r = co_await RestClientExtensions::GetAsync(client, RestRequest(std::move(resource)));
    if (r.IsSuccessful()) co_return ReadBoard(SuccessObject(r));
    StandardFailure(label, r);
    // A caller cannot tell this from a board that has no rows.
    co_return Leaderboard{};
}

}  // namespace

Engine::Task<Leaderboard> LeaderboardRequests::GetTop(std::string matchType, bool weekly, int top) {
    co_return co_await GetBoard("GetLeaderboard", "/api/Leaderboard?" + BoardQuery(matchType, weekly) +
                                                      "&top=" + std::to_string(top));
}

Engine::Task<Leaderboard> LeaderboardRequests::GetMine(std::string matchType, bool weekly) {
    co_return co_await GetBoard("GetMyLeaderboardRank",
                                "/api/Leaderboard/me?" + BoardQuery(matchType, weekly));
}

Engine::Task<std::optional<PlayerRecord>> LeaderboardRequests::GetRecord(int64_t userId) {
    const auto client = GameConfig::GetApiClient(true);
    std::string resource = "/api/Users/Record";
    // Id 0 sends no userId at all, which asks for the player's own record; 42 gives
    // "/api/Users/Record?userId=42".
    if (userId != 0) resource += "?userId=" + std::to_string(userId);
    const RestResponse r = co_await RestClientExtensions::GetAsync(client, RestRequest(resource));
    if (!r.IsSuccessful()) {
        StandardFailure("GetPlayerRecord", r);
        co_return std::nullopt;
    }
    const nlohmann::json j = SuccessObject(r);
    PlayerRecord record;
    record.userId = IntMember(j, "UserId");
    record.wins = IntMember(j, "Win");
    record.losses = IntMember(j, "Lose");
    record.currentStreak = IntMember(j, "CurrentStreak");
    record.bestStreak = IntMember(j, "BestStreak");
    record.longestWord = TextMember(j, "LongestWord").value_or("");
    record.bestWord = TextMember(j, "BestWord").value_or("");
    record.bestWordPoints = IntMember(j, "BestWordPoints");
    if (const auto it = j.find("Ratings"); it != j.end() && it->is_object()) {
        record.classic = ReadRatings(*it, "Classic");
        record.battleRoyal = ReadRatings(*it, "BattleRoyal");
    }
    // Entries that are not objects are skipped, and the service's order is kept.
    if (const auto it = j.find("History"); it != j.end() && it->is_array())
        for (const auto& entry : *it)
            if (entry.is_object())
                record.history.push_back(
                    {TextMember(entry, "Type").value_or(""), static_cast<int>(IntMember(entry, "Rating")),
                     static_cast<int>(IntMember(entry, "Change")), IntMember(entry, "At")});
    co_return record;
}

}  // namespace Brenvo::ApiRequests
