#include "server/realtime/game/GameHall.h"

#include <openssl/rand.h>

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <charconv>
#include <iostream>
#include <stdexcept>
#include <utility>

#include "server/realtime/ClientHub.h"
#include "server/realtime/MicroService.h"
#include "server/realtime/game/Letters.h"
#include "server/storage/Database.h"
#include "server/storage/PlayerStatsStore.h"

namespace BrenvoServer::Game {

namespace {

int AtLeastOne(int ms) { return ms < 1 ? 1 : ms; }

// Raises settings that are too small instead of refusing them: a turn of 0 or -5 ms becomes 1 ms,
// and a target score of 0 becomes 1. The constructor stores the result in a const member, so the
// rest of the hall can count on positive values here.
GameSettings Sane(GameSettings settings) {
    settings.queueWaitMs = AtLeastOne(settings.queueWaitMs);
    settings.requestLifetimeMs = AtLeastOne(settings.requestLifetimeMs);
    settings.readyWaitMs = AtLeastOne(settings.readyWaitMs);
    settings.classicTurnMs = AtLeastOne(settings.classicTurnMs);
    settings.deathMatchTurnMs = AtLeastOne(settings.deathMatchTurnMs);
    if (settings.classicTargetScore < 1) settings.classicTargetScore = 1;
    if (settings.minWordLength < 1) settings.minWordLength = 1;
    return settings;
}

}  // namespace

// words_ is built from settings_ and db_, so those two must stay declared before it in the class:
// members are initialised in declaration order, whatever the order of this list.
GameHall::GameHall(ClientHub& hub, GameSettings settings, std::shared_ptr<Storage::Database> db,
                   const std::string& defaultWordsFile)
    : hub_(hub),
      settings_(Sane(std::move(settings))),
      db_(std::move(db)),
      words_(settings_.wordsFile, db_.get(), defaultWordsFile),
      random_(std::random_device{}()),
      recorder_(std::make_unique<boost::asio::thread_pool>(1)) {
    // Bad text in the setting stops construction, so no hall exists with a half-decoded list of
    // excluded letters.
    if (!DecodeUtf8(settings_.excludedLetters, excluded_))
        throw std::runtime_error("game setting excludedLetters is not UTF-8 text");
    PrepareTurnTexts();
}

GameHall::~GameHall() { recorder_->join(); }  // the results still being recorded

void GameHall::Register(MicroServiceRegistry& registry) {
    using Method = MicroServiceCallResult (GameHall::*)(const MicroServiceCall&);
    struct Entry {
        const char* module;
        const char* function;
        const char* caller;
        Method method;
    };
    const Entry entries[] = {
        {"matchMaking", "addToQueue", "netId", &GameHall::AddToQueue},
        {"matchMaking", "removeFromQueue", "netId", &GameHall::RemoveFromQueue},
        {"matchMaking", "requestToJoinMatch", "senderId", &GameHall::RequestToJoinMatch},
        {"matchMaking", "acceptJoinMatch", "opponentId", &GameHall::AcceptJoinMatch},
        {"matchMaking", "rejctCustomMatchRequest", "netId", &GameHall::RejectCustomMatchRequest},
        {"matchMaking", "createOrJoinCustomMatch", "netId", &GameHall::CreateOrJoinCustomMatch},
        {"game", "readyGame", "netId", &GameHall::ReadyGame},
        {"game", "checkWord", "", &GameHall::CheckWordCall},
        {"game", "leaveGame", "netId", &GameHall::LeaveGame},
        {"game", "sendEmoji", "netId", &GameHall::SendEmoji},
    };
    const auto self = shared_from_this();
    // None of them blocks (the database is used on recorder_), so they run on the I/O thread.
    for (const Entry& e : entries)
        registry.Register(
            "main", e.module, e.function, e.caller,
            [self, method = e.method](const MicroServiceCall& call) { return ((*self).*method)(call); },
            MicroServiceRuns::OnIoThread);
    const std::weak_ptr<GameHall> weak = self;
    hub_.AddCloseListener([weak](const std::string& id) {
        if (const auto hall = weak.lock()) hall->OnClosed(id);
    });
}

void GameHall::Stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    for (auto& queue : queues_) queue.clear();  // the timers go with their entries
    queuedIn_.clear();
    requests_.clear();
    requestOrder_.clear();
    matches_.clear();
    playing_.clear();
}

size_t GameHall::MatchCount() const {
    std::lock_guard lock(mutex_);
    return matches_.size();
}

void GameHall::OnClosed(const std::string& id) {
    Outcomes outcomes;
    {
        std::lock_guard lock(mutex_);
        if (stopped_) return;
        LeaveQueueLocked(id);
        for (auto it = requests_.begin(); it != requests_.end();) {
            if (it->second.requester == id || it->second.opponent == id)
                it = requests_.erase(it);
            else
                ++it;
        }
        if (Match* match = MatchOfLocked(id))
            EndMatchLocked(*match, match->players[0] == id ? 1 : 0, outcomes);
    }
    Record(std::move(outcomes));
}

// Returns the account only if the connection's stored claim is a positive number and the hub maps
// that account back to this same connection. Anything else gives 0, which RecordOne treats as no
// account to credit.
int64_t GameHall::LinkedAccount(const std::string& id) const {
    const auto value = hub_.MemoryValue(id, ClientHub::AccountKey);
    if (!value) return 0;
    int64_t account = 0;
    if (value->is_number_integer()) {
        account = value->get<int64_t>();
    } else if (value->is_string()) {
        const auto& text = value->get_ref<const std::string&>();
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), account);
        // The whole text must be the number: "42" gives 42, while "42x", an empty text or a value
        // too large for 64 bits gives 0. "-5" parses, and is turned down by the sign check below.
        if (ec != std::errc() || end != text.data() + text.size()) return 0;
    } else {
        return 0;
    }
    // Only a claim the hub has linked counts: it was checked against a login from the same address.
    return account > 0 && hub_.NetId(account) == id ? account : 0;
}

// A number that is not a known type gives nullopt, but a missing `type` or one that is a string
// throws from the JSON library, so callers meet two kinds of failure.
std::optional<MatchType> GameHall::TypeParam(const nlohmann::json& params) {
    const int type = params.at("type").get<int>();
    if (type == static_cast<int>(MatchType::BattleRoyal)) return MatchType::BattleRoyal;
    if (type == static_cast<int>(MatchType::Classic)) return MatchType::Classic;
    return std::nullopt;
}

std::string GameHall::NewMatchIdLocked() {
    static constexpr char Alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (;;) {
        unsigned char bytes[20];
        if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no random bytes for a match id");
        std::string id = "m";
        for (const unsigned char b : bytes) id.push_back(Alphabet[b % 36]);  // 256 % 36 bias is harmless here
        if (!matches_.count(id) && !requests_.count(id)) return id;
    }
}

void GameHall::Record(Outcomes outcomes) {
    if (outcomes.empty()) return;
    auto record = [this, outcomes = std::move(outcomes)] {
        std::optional<Storage::PlayerStatsStore> stats;
        if (db_) stats.emplace(*db_);
        for (const Outcome& o : outcomes) {
            if (stats) RecordOne(*stats, o);
            for (const std::string& player : o.players) hub_.PushWire(player, o.endWire);
        }
    };
    if (db_)
        boost::asio::post(*recorder_, std::move(record));
    else
        record();
}

// An account of 0 means that side has none. Accounts 7 and 9 are recorded as one result, 7 and 0
// only add a win for 7, 0 and 9 only add a loss for 9, and 0 and 0 write nothing.
void GameHall::RecordOne(Storage::PlayerStatsStore& stats, const Outcome& o) {
    try {
        if (o.winnerAccount && o.loserAccount)
            stats.RecordMatchResult(o.winnerAccount, o.loserAccount);
        else if (o.winnerAccount)
            stats.AddWin(o.winnerAccount);
        else if (o.loserAccount)
            stats.AddLose(o.loserAccount);
    } catch (const std::exception& e) {
        // The exception stops here so that Record goes on to send the end packets and handle the
        // remaining outcomes.
        std::cerr << "rtc: warning: a match result was not recorded: " << e.what() << std::endl;
    }
}

}  // namespace BrenvoServer::Game
