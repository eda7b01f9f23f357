/*
 * Registers a node's figures and its database check with OpsEndpoints, and builds the gate that
 * decides by address who may ask. AddNodeFigures only hands over callbacks; the numbers are read
 * when a callback runs. Game figures need a realtime server, while the counts of words and errors
 * belong to the process and are registered either way.
 */
#include "server/host/NodeOps.h"

#include <mutex>
#include <stdexcept>

#include "server/game/GameHall.h"
#include "server/realtime/RealtimeServer.h"
#include "server/storage/Database.h"
#include "server/storage/Statement.h"
#include "server/storage/Storage.h"
#include "server/web/AddressRanges.h"

namespace BrenvoServer {

namespace {

using Type = Metrics::TextWriter::Type;

// A connection of its own to the database, opened at the first check and again after a failure.
class DatabaseProbe {
public:
    explicit DatabaseProbe(std::string path) : path_(std::move(path)) {}
    // A failed open or query drops the connection, so the next check opens a new one instead of
    // reusing a broken one. The statement and its lock are already gone when the handler resets
    // db_. mutex_ keeps two checks from replacing db_ under each other.
    bool Reachable() {
        std::lock_guard lock(mutex_);
        try {
            if (!db_) db_ = std::make_unique<Storage::Database>(path_);
            auto dbLock = db_->Lock();
            auto statement = db_->Prepare("SELECT 1");
            return statement.Step();
        } catch (const std::exception&) {
            db_.reset();
            return false;
        }
    }

private:
    const std::string path_;
    std::mutex mutex_;
    std::unique_ptr<Storage::Database> db_;
};

void WriteGameFigures(Metrics::TextWriter& out, const RealtimeServer& realtime, const Game::GameHall* hall) {
    out.Single("brenvo_stream_connections", "Live connections of the realtime packet stream.", Type::Gauge,
               static_cast<double>(realtime.ConnectionCount()));
    // Without a hall the remaining figures are left out rather than written as zero.
    if (!hall) return;
    const auto census = hall->Count();
    out.Single("brenvo_matches_running", "Matches being readied or played on this node.", Type::Gauge,
               static_cast<double>(census.matches));
    // Both queues share one family and differ by match_type, so Family is written once, ahead of
    // the two samples.
    out.Family("brenvo_matchmaking_queue_length", "Connections waiting in a matchmaking queue.", Type::Gauge);
    out.Sample("brenvo_matchmaking_queue_length", {{"match_type", "classic"}},
               static_cast<uint64_t>(census.queued[static_cast<int>(Game::MatchType::Classic)]));
    out.Sample("brenvo_matchmaking_queue_length", {{"match_type", "battle_royal"}},
               static_cast<uint64_t>(census.queued[static_cast<int>(Game::MatchType::BattleRoyal)]));
    out.Single("brenvo_pending_challenges", "Friend challenges sent and not yet expired.", Type::Gauge,
               static_cast<double>(census.pendingChallenges));
}

void WriteProcessFigures(Metrics::TextWriter& out) {
    out.Family("brenvo_words_checked_total", "Words the referee judged in matches, by verdict.",
               Type::Counter);
    out.Sample("brenvo_words_checked_total", {{"verdict", "accepted"}}, Metrics::WordsChecked(true));
    out.Sample("brenvo_words_checked_total", {{"verdict", "refused"}}, Metrics::WordsChecked(false));
    out.Family("brenvo_database_errors_total", "Database operations that failed.", Type::Counter);
    out.Sample("brenvo_database_errors_total", {}, Storage::ErrorCount());
    out.Family("brenvo_redis_errors_total", "Redis commands or connections that failed.", Type::Counter);
    out.Sample("brenvo_redis_errors_total", {}, Metrics::RedisErrors());
}

}  // namespace

OpsEndpoints::Gate OpsAddressGate(const std::vector<std::string>& allowed, std::vector<std::string> local) {
    std::vector<std::string> ranges = std::move(local);
    ranges.insert(ranges.end(), allowed.begin(), allowed.end());
    // Parsing happens once, here, so an invalid range stops the start rather than a later request.
    // The returned gate owns the parsed ranges.
    auto parsed = AddressRanges::Parse(ranges);
    if (!parsed) throw std::runtime_error("server.json: invalid metricsAllowedAddresses");
    return [ranges = std::move(*parsed)](const std::string& address) { return ranges.Contains(address); };
}

void AddNodeFigures(OpsEndpoints& ops, const RealtimeServer* realtime, const Game::GameHall* hall,
                    const std::string& dataDir, const std::string& database) {
    // The check shares ownership of the probe, so its connection lasts as long as the check stays
    // registered.
    auto probe = std::make_shared<DatabaseProbe>(Storage::DatabaseLocation(dataDir, database));
    ops.AddCheck("database", [probe] { return probe->Reachable(); });
    // The callback holds plain pointers, which is why ServerHost::Stop clears `ops` before it
    // destroys either object. `hall` may be null here.
    if (realtime)
        ops.AddSource([realtime, hall](Metrics::TextWriter& out) { WriteGameFigures(out, *realtime, hall); });
    ops.AddSource(WriteProcessFigures);
}

}  // namespace BrenvoServer
