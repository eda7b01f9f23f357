// The game messages sent to the server: each is a micro-service call on "main".
#include "engine/Log.h"
#include "engine/Strings.h"
#include "online/Network/NetworkController.h"
#include "rtc/Errors.h"

namespace Brenvo::Network {

using BrenvoRtc::Enums::ApiResponseCode;
using BrenvoRTC::Models::JsonValue;

namespace {

constexpr const char* MicroService = "main";
constexpr const char* MatchMaking = "matchMaking";
constexpr const char* Game = "game";

void LogUnlessSuccess(ApiResponseCode code) {
    if (code != ApiResponseCode::Success) Engine::Log::Info(BrenvoRtc::Enums::ToString(code));
}

// The call result record; the call brought none when the request was not delivered.
const BrenvoRTC::Models::MicroServiceCallResult& RecordOf(
    const BrenvoRtc::BrenvoRtcConnection::CallResult& outcome, const char* function) {
    if (!outcome.second)
        throw BrenvoRtc::InvalidOperationError(
            std::string("[") + function +
            "] the call brought no result: " + BrenvoRtc::Enums::ToString(outcome.first));
    return *outcome.second;
}

}  // namespace

JsonValue NetworkController::OwnId() const {
    const auto id = Id();
    return id ? JsonValue(*id) : JsonValue();
}

Engine::Task<BrenvoRtc::BrenvoRtcConnection::CallResult> NetworkController::Call(std::string module,
                                                                                 std::string function,
                                                                                 JsonValue params) {
    BrenvoRtc::BrenvoRtcConnection& connection = EnsureConnection();
    co_return co_await connection.CallFunction(std::move(function), std::move(params), MicroService,
                                               std::move(module));
}

Engine::Task<bool> NetworkController::AddToMatchMakingQueue(Enums::MatchType type) {
    if (!IsConnected()) {
        Engine::Log::Warning(NoConnectionWarning);
        co_return false;
    }
    JsonValue params = JsonValue::Object({{"netId", OwnId()}, {"type", type}});
    const auto outcome = co_await Call(MatchMaking, "addToQueue", std::move(params));
    LogUnlessSuccess(outcome.first);
    co_return outcome.first == ApiResponseCode::Success;
}

Engine::Task<void> NetworkController::RemoveFromQueue() {
    if (!IsConnected()) Engine::Log::Warning(NoConnectionWarning);
    JsonValue params = JsonValue::Object({{"netId", OwnId()}});
    const auto outcome = co_await Call(MatchMaking, "removeFromQueue", std::move(params));
    LogUnlessSuccess(outcome.first);
}

Engine::Task<std::optional<std::string>> NetworkController::RequestToJoinCustomMatch(
    std::string opponentNetId, Enums::MatchType type) {
    if (!IsConnected()) {
        Engine::Log::Warning(NoConnectionWarning);
        co_return std::nullopt;
    }
    JsonValue params =
        JsonValue::Object({{"senderId", OwnId()}, {"opponentId", opponentNetId}, {"type", type}});
    const auto outcome = co_await Call(MatchMaking, "requestToJoinMatch", std::move(params));
    LogUnlessSuccess(outcome.first);
    const auto& record = RecordOf(outcome, "RequestToJoinCustomMatch");
    if (!record.Success) co_return std::nullopt;
    co_return record.Result.ToText();
}

Engine::Task<bool> NetworkController::AcceptJoinToCustomMatch(std::string requesterNetId, std::string matchId,
                                                              Enums::MatchType type) {
    if (!IsConnected()) {
        Engine::Log::Warning(NoConnectionWarning);
        co_return false;
    }
    JsonValue params = JsonValue::Object(
        {{"requesterId", requesterNetId}, {"opponentId", OwnId()}, {"matchId", matchId}, {"type", type}});
    const auto outcome = co_await Call(MatchMaking, "acceptJoinMatch", std::move(params));
    LogUnlessSuccess(outcome.first);
    co_return RecordOf(outcome, "AcceptJoinToCustomMatch").Success;
}

Engine::Task<bool> NetworkController::RejectToCustomMatch(std::string opponentId) {
    if (!IsConnected()) {
        Engine::Log::Warning(NoConnectionWarning);
        co_return false;
    }
    JsonValue params = JsonValue::Object({{"netId", OwnId()}, {"opponentId", opponentId}});
    const auto outcome = co_await Call(MatchMaking, "rejctCustomMatchRequest", std::move(params));
    co_return RecordOf(outcome, "RejectToCustomMatch").Success;
}

void NetworkController::RejectWithoutWaiting(std::string opponentId) {
    if (!Instance) return;
    Engine::Spawn(
        *Instance,
        [](NetworkController& network, std::string id) -> Engine::Task<void> {
            co_await network.RejectToCustomMatch(std::move(id));
        }(*Instance, std::move(opponentId)),
        "RejectToCustomMatch");
}

Engine::Task<bool> NetworkController::CreateOrJoinCustomMatch(std::string matchId, Enums::MatchType type) {
    if (!IsConnected()) {
        Engine::Log::Warning(NoConnectionWarning);
        co_return false;
    }
    const std::weak_ptr<int> alive = alive_;
    co_await Engine::WaitSeconds(2);
    if (alive.expired()) co_return false;
    JsonValue params = JsonValue::Object({{"netId", OwnId()}, {"matchId", matchId}, {"type", type}});
    const auto outcome = co_await Call(MatchMaking, "createOrJoinCustomMatch", std::move(params));
    LogUnlessSuccess(outcome.first);
    co_return RecordOf(outcome, "CreateOrJoinCustomMatch").Success;
}

Engine::Task<bool> NetworkController::SendReady(std::string gameId) {
    if (!IsConnected()) {
        Engine::Log::Warning(NoConnectionWarning);
        co_return false;
    }
    JsonValue params = JsonValue::Object({{"netId", OwnId()}, {"gameId", gameId}});
    const auto outcome = co_await Call(Game, "readyGame", std::move(params));
    LogUnlessSuccess(outcome.first);
    co_return outcome.first == ApiResponseCode::Success;
}

Engine::Task<NetworkController::WordAnswer> NetworkController::CheckWord(std::string gameId,
                                                                         std::string word) {
    if (!IsConnected()) {
        Engine::Log::Warning(NoConnectionWarning);
        co_return WordAnswer{};
    }
    JsonValue params = JsonValue::Object({{"gameId", gameId}, {"word", word}});
    const auto outcome = co_await Call(Game, "checkWord", std::move(params));
    const auto& record = RecordOf(outcome, "CheckWordIsCorrect");
    WordAnswer answer;
    answer.accepted = record.Success;
    if (!record.Success && record.Result.IsString()) answer.refusal = record.Result.ToText();
    co_return answer;
}

Engine::Task<bool> NetworkController::CheckWordIsCorrect(std::string gameId, std::string word) {
    co_return (co_await CheckWord(std::move(gameId), std::move(word))).accepted;
}

Engine::Task<bool> NetworkController::CheckWordIsCorrect(std::string gameId, std::u16string word) {
    co_return co_await CheckWordIsCorrect(std::move(gameId), Engine::Utf16ToUtf8(word));
}

Engine::Task<void> NetworkController::LeaveGame() {
    if (!IsConnected()) Engine::Log::Warning(NoConnectionWarning);
    JsonValue params = JsonValue::Object({{"netId", OwnId()}});
    const auto outcome = co_await Call(Game, "leaveGame", std::move(params));
    RecordOf(outcome, "LeaveGame");
}

Engine::Task<void> NetworkController::SendEmoji(std::string emoji) {
    if (!IsConnected()) Engine::Log::Warning(NoConnectionWarning);
    JsonValue params = JsonValue::Object({{"netId", OwnId()}, {"emoji", emoji}});
    co_await Call(Game, "sendEmoji", std::move(params));
}

}  // namespace Brenvo::Network
