// The game messages sent to the server: each is a micro-service call on "main".
#include "engine/Log.h"
#include "engine/Strings.h"
#include "online/Network/NetworkController.h"
#include "protocol/GameProtocol.h"
#include "rtc/Errors.h"

namespace Brenvo::Network {

using BrenvoRtc::Enums::ApiResponseCode;
using BrenvoRTC::Models::JsonValue;

namespace {

// A parameter's name as the call's members take it.
std::string P(std::string_view name) { return std::string(name); }

// Only logs. The caller goes on with the same code and decides for itself what a failure means.
void LogUnlessSuccess(ApiResponseCode code) {
    if (code != ApiResponseCode::Success) Engine::Log::Info(BrenvoRtc::Enums::ToString(code));
}

// The call result record; the call brought none when the request was not delivered.
const BrenvoRTC::Models::MicroServiceCallResult& RecordOf(
    const BrenvoRtc::BrenvoRtcConnection::CallResult& outcome, const char* function) {
    // Callers that need the server's own answer come through here, so a call without one ends in
    // an exception that carries the function name and the response code. The returned reference
    // points to what outcome holds, so outcome must stay alive as long as the record is used.
    if (!outcome.second)
        throw BrenvoRtc::InvalidOperationError(
            std::string("[") + function +
            "] the call brought no result: " + BrenvoRtc::Enums::ToString(outcome.first));
    return *outcome.second;
}

}  // namespace

// Gives a null JSON value while we have no id, so the parameter is still present in the call.
JsonValue NetworkController::OwnId() const {
    const auto id = Id();
    return id ? JsonValue(*id) : JsonValue();
}

// The single way out for the senders below. It returns the response code and the optional record
// untouched, because some senders judge by the code and others by the record.
Engine::Task<BrenvoRtc::BrenvoRtcConnection::CallResult> NetworkController::Call(Protocol::GameCall call,
                                                                                 JsonValue params) {
    // EnsureConnection yields a connection object even when none existed, but an object is not an
    // open stream. That is why the senders test IsConnected themselves before they come here.
    BrenvoRtc::BrenvoRtcConnection& connection = EnsureConnection();
    co_return co_await connection.CallFunction(std::string(call.function), std::move(params),
                                               std::string(Protocol::MicroService), std::string(call.module));
}

Engine::Task<bool> NetworkController::AddToMatchMakingQueue(Enums::MatchType type) {
    if (!IsConnected()) {
        Engine::Log::Warning(NoConnectionWarning);
        co_return false;
    }
    JsonValue params =
        JsonValue::Object({{P(Protocol::Params::NetId), OwnId()}, {P(Protocol::Params::Type), type}});
    const auto outcome = co_await Call(Protocol::Calls::AddToQueue, std::move(params));
    LogUnlessSuccess(outcome.first);
    // Judged by the response code alone. The record is not looked at, so a refusal written only
    // there still answers true.
    co_return outcome.first == ApiResponseCode::Success;
}

Engine::Task<void> NetworkController::RemoveFromQueue() {
    // Warns but does not return: the call is still attempted, with a null id if we have none.
    if (!IsConnected()) Engine::Log::Warning(NoConnectionWarning);
    JsonValue params = JsonValue::Object({{P(Protocol::Params::NetId), OwnId()}});
    const auto outcome = co_await Call(Protocol::Calls::RemoveFromQueue, std::move(params));
    LogUnlessSuccess(outcome.first);
}

Engine::Task<std::optional<std::string>> NetworkController::RequestToJoinCustomMatch(
    std::string opponentNetId, Enums::MatchType type) {
    if (!IsConnected()) {
        Engine::Log::Warning(NoConnectionWarning);
        co_return std::nullopt;
    }
    JsonValue params = JsonValue::Object({{P(Protocol::Params::SenderId), OwnId()},
                                          {P(Protocol::Params::OpponentId), opponentNetId},
                                          {P(Protocol::Params::Type), type}});
    const auto outcome = co_await Call(Protocol::Calls::RequestToJoinMatch, std::move(params));
    LogUnlessSuccess(outcome.first);
    // A call without a record throws here, even though its code has just been logged. The empty
    // answer is left for a missing connection and for a record that reports no success.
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
    // The roles are turned round compared with RequestToJoinCustomMatch: the other player is the
    // requester and our own id goes out as the opponent.
    JsonValue params = JsonValue::Object({{P(Protocol::Params::RequesterId), requesterNetId},
                                          {P(Protocol::Params::OpponentId), OwnId()},
                                          {P(Protocol::Params::MatchId), matchId},
                                          {P(Protocol::Params::Type), type}});
    const auto outcome = co_await Call(Protocol::Calls::AcceptJoinMatch, std::move(params));
    LogUnlessSuccess(outcome.first);
    co_return RecordOf(outcome, "AcceptJoinToCustomMatch").Success;
}

Engine::Task<bool> NetworkController::RejectToCustomMatch(std::string opponentId) {
    if (!IsConnected()) {
        Engine::Log::Warning(NoConnectionWarning);
        co_return false;
    }
    JsonValue params = JsonValue::Object(
        {{P(Protocol::Params::NetId), OwnId()}, {P(Protocol::Params::OpponentId), opponentId}});
    const auto outcome = co_await Call(Protocol::Calls::RejectCustomMatchRequest, std::move(params));
    // The response code is not logged separately here; it shows up only in the exception thrown
    // when the record is missing.
    co_return RecordOf(outcome, "RejectToCustomMatch").Success;
}

void NetworkController::RejectWithoutWaiting(std::string opponentId) {
    // Without a controller the rejection is dropped silently.
    if (!Instance) return;
    // The lambda captures nothing and takes the controller and the id as parameters. The coroutine
    // keeps its own copy of the id, so it does not depend on the temporary lambda, which is gone
    // once this statement ends.
    Engine::Spawn(
        *Instance,
        [](NetworkController& network, std::string id) -> Engine::Task<void> {
            co_await network.RejectToCustomMatch(std::move(id));
        }(*Instance, std::move(opponentId)),
        "RejectToCustomMatch");
}

Engine::Task<bool> NetworkController::CreateOrJoinCustomMatch(std::string matchId, Enums::MatchType type) {
    // Not a coroutine itself: it wraps the task of JoinCustomMatch with this controller as owner.
    // The handler of an accepted request skips the wrapper and awaits JoinCustomMatch directly.
    return Engine::Owned(*this, JoinCustomMatch(std::move(matchId), type), false, "CreateOrJoinCustomMatch");
}

Engine::Task<bool> NetworkController::JoinCustomMatch(std::string matchId, Enums::MatchType type) {
    if (!IsConnected()) {
        Engine::Log::Warning(NoConnectionWarning);
        co_return false;
    }
    // The connection is tested only before this pause. The parameters are built after it, so an id
    // that changed in the meantime is sent in its new form.
    co_await Engine::WaitSeconds(2);
    JsonValue params = JsonValue::Object({{P(Protocol::Params::NetId), OwnId()},
                                          {P(Protocol::Params::MatchId), matchId},
                                          {P(Protocol::Params::Type), type}});
    const auto outcome = co_await Call(Protocol::Calls::CreateOrJoinCustomMatch, std::move(params));
    LogUnlessSuccess(outcome.first);
    co_return RecordOf(outcome, "CreateOrJoinCustomMatch").Success;
}

Engine::Task<bool> NetworkController::SendReady(std::string gameId) {
    if (!IsConnected()) {
        Engine::Log::Warning(NoConnectionWarning);
        co_return false;
    }
    JsonValue params =
        JsonValue::Object({{P(Protocol::Params::NetId), OwnId()}, {P(Protocol::Params::GameId), gameId}});
    const auto outcome = co_await Call(Protocol::Calls::ReadyGame, std::move(params));
    LogUnlessSuccess(outcome.first);
    // As with the queue, true means a successful response code and says nothing about the record.
    co_return outcome.first == ApiResponseCode::Success;
}

Engine::Task<NetworkController::WordAnswer> NetworkController::CheckWord(std::string gameId,
                                                                         std::string word) {
    if (!IsConnected()) {
        Engine::Log::Warning(NoConnectionWarning);
        co_return WordAnswer{};
    }
    JsonValue params =
        JsonValue::Object({{P(Protocol::Params::GameId), gameId}, {P(Protocol::Params::Word), word}});
    const auto outcome = co_await Call(Protocol::Calls::CheckWord, std::move(params));
    // Throws when the call brought no record, so a caller has to expect an exception besides an
    // unjudged answer.
    const auto& record = RecordOf(outcome, "CheckWordIsCorrect");
    WordAnswer answer;
    // The record exists at this point, so judged depends on the code alone. A Success code with a
    // refusing record whose result is "WrongLetter" gives accepted false, refusal "WrongLetter"
    // and judged true.
    answer.judged = outcome.first == ApiResponseCode::Success && outcome.second;
    answer.accepted = record.Success;
    // A result that is not text leaves the refusal empty.
    if (!record.Success && record.Result.IsString()) answer.refusal = record.Result.ToText();
    co_return answer;
}

Engine::Task<bool> NetworkController::CheckWordIsCorrect(std::string gameId, std::string word) {
    // Drops the reason and the judged flag, so false covers both a refused word and one that was
    // never sent for lack of a connection. Use CheckWord where that matters.
    co_return (co_await CheckWord(std::move(gameId), std::move(word))).accepted;
}

Engine::Task<bool> NetworkController::CheckWordIsCorrect(std::string gameId, std::u16string word) {
    // The converted word is a std::string, so this picks the UTF-8 overload and does not call
    // itself.
    co_return co_await CheckWordIsCorrect(std::move(gameId), Engine::Utf16ToUtf8(word));
}

Engine::Task<void> NetworkController::LeaveGame() {
    if (!IsConnected()) Engine::Log::Warning(NoConnectionWarning);
    JsonValue params = JsonValue::Object({{P(Protocol::Params::NetId), OwnId()}});
    const auto outcome = co_await Call(Protocol::Calls::LeaveGame, std::move(params));
    // Called only for its exception when there is no record. The record's own Success is not
    // examined.
    RecordOf(outcome, "LeaveGame");
}

Engine::Task<void> NetworkController::SendEmoji(std::string emoji) {
    if (!IsConnected()) Engine::Log::Warning(NoConnectionWarning);
    JsonValue params =
        JsonValue::Object({{P(Protocol::Params::NetId), OwnId()}, {P(Protocol::Params::Emoji), emoji}});
    // The outcome is discarded, so unlike LeaveGame a missing record raises nothing here.
    co_await Call(Protocol::Calls::SendEmoji, std::move(params));
}

}  // namespace Brenvo::Network
