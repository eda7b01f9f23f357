// The HTTP side of the realtime connection and the micro-service calls.
#include <algorithm>
#include <stdexcept>

#include "engine/IsoTime.h"
#include "engine/Log.h"
#include "rtc/BrenvoMicroServiceFunction.h"
#include "rtc/BrenvoRtcConnection.h"
#include "rtc/Errors.h"
#include "rtc/Internal/HttpClient.h"
#include "rtc/Internal/Json.h"
#include "rtc/Models/ApiResponse.h"
#include "rtc/Models/MicroServiceFunctionCall.h"

namespace BrenvoRtc {

using BrenvoRTC::Models::ApiResponse;
using BrenvoRTC::Models::JsonValue;
using Enums::ApiResponseCode;
using Internal::Json;

namespace {

constexpr const char* NoConnection = "your client have not any connection.";

// Turns a missing parse result into a ConversionError, so the callers below can read the code and
// body without a check of their own. GetCountOfOnlineClients does not use it, because it reports
// that case with a different error.
ApiResponse Expect(const std::optional<ApiResponse>& response) {
    if (!response) throw ConversionError("the realtime server answered with an empty body");
    return *response;
}

std::string JsonBody(std::initializer_list<std::pair<std::string, JsonValue>> members) {
    return JsonValue::Object(members).Dump();
}

// The server's ISO 8601 time; without a zone the time is taken as UTC.
BrenvoRtcConnection::Clock::time_point ParseIsoDateTime(std::string_view text) {
    // Only std::invalid_argument is translated, so a caller sees malformed text as the same
    // ConversionError that other unusable answers give. The cast brings the parsed time to the
    // resolution of Clock, which differs between platforms.
    try {
        return std::chrono::time_point_cast<BrenvoRtcConnection::Clock::duration>(Engine::ParseIsoTime(text));
    } catch (const std::invalid_argument&) {
        throw ConversionError("not a date and time: " + std::string(text));
    }
}

}  // namespace

// Precondition of the calls that act for this client or need its membership. An open stream alone
// is not enough: the id arrives in a later packet, so between connecting and that packet this
// still throws. An id made only of blanks, such as " \t", counts as no id.
void BrenvoRtcConnection::RequireConnection() const {
    if (!IsConnected() || !id_ || id_->find_first_not_of(" \t\r\n") == std::string::npos)
        throw InvalidOperationError(NoConnection);
}

// Makes the client on first use under double-checked locking and then returns the same one for the
// life of the connection.
Internal::HttpClient& BrenvoRtcConnection::GetHttpClient() {
    // The acquire load pairs with the release store below: a thread that sees the pointer also
    // sees the finished HttpClient behind it, without taking the lock.
    if (auto* ready = httpClientReady_.load(std::memory_order_acquire)) return *ready;
    std::lock_guard lock(_httpClientLockObject);
    // Another caller may have made the client while this one waited for the lock. Relaxed order is
    // enough here because the mutex already orders the two.
    if (auto* ready = httpClientReady_.load(std::memory_order_relaxed)) return *ready;
    const std::string base = Enums::SchemeOf(apiProtocol) + "://" + address + ":" + std::to_string(apiPort);
    _httpClient = std::make_unique<Internal::HttpClient>(base);
    Engine::Log::Info(base);
    // Must stay after the construction: once the pointer is published, other threads use the
    // client without locking.
    httpClientReady_.store(_httpClient.get(), std::memory_order_release);
    return *_httpClient;
}

std::string BrenvoRtcConnection::HttpBaseAddress() { return GetHttpClient().BaseAddress(); }

Engine::Task<Internal::HttpAnswer> BrenvoRtcConnection::Send(std::string method, std::string path,
                                                             std::optional<std::string> body) {
    // The token is read anew for every request, so one set between two calls applies from the
    // second on. No member is read after the await.
    co_return co_await GetHttpClient().Send(std::move(method), std::move(path), std::move(body),
                                            authorization_);
}

// Needs no open stream and no id, unlike the channel and memory calls.
Engine::Task<int32_t> BrenvoRtcConnection::GetCountOfOnlineClients() {
    const auto answer = co_await Send("GET", "/client/count", std::nullopt);
    // A failure status and an empty body both end in the same InvalidOperationError; a body that
    // parses but lacks "count" gives a ConversionError instead.
    if (!answer.IsSuccess()) throw InvalidOperationError("GetCountOfOnlineClients doesn't work.");
    const auto response = ApiResponse::Parse(answer.body);
    if (!response) throw InvalidOperationError("GetCountOfOnlineClients doesn't work.");
    const auto count = response->Body.Member("count");
    if (!count) throw ConversionError("the answer has no count");
    co_return count->AsInt32();
}

Engine::Task<ApiResponseCode> BrenvoRtcConnection::SubscribeChannel(std::string channelName) {
    RequireConnection();
    // The connection can be destroyed while the request is under way. This weak reference is a
    // local of the coroutine, so it can still be asked afterwards whether the members exist.
    const std::weak_ptr<BrenvoRtcConnection* const> alive = life_;
    // Id is read before the await, while the check just made still holds.
    std::string body = JsonBody({{"Id", *id_}, {"ChannelName", channelName}});
    const auto answer = co_await Send("POST", "/client/subscribeChannel", std::move(body));
    const ApiResponse response = Expect(ApiResponse::Parse(answer.body));
    // The local list changes only after the server has agreed. If the connection has ended
    // meanwhile, the list is left alone and the caller still gets the server's code.
    if (response.Code == ApiResponseCode::Success && !alive.expired()) channels_.push_back(channelName);
    co_return response.Code;
}

Engine::Task<ApiResponseCode> BrenvoRtcConnection::UnsubscribeChannel(std::string channelName) {
    RequireConnection();
    const std::weak_ptr<BrenvoRtcConnection* const> alive = life_;
    // Both values are encoded because they stand in a query string: a raw '&' in a channel name
    // would start a new parameter.
    std::string path = "/client/unsubscribeChannel?id=" + Internal::UrlEncode(*id_) +
                       "&channelName=" + Internal::UrlEncode(channelName);
    const auto answer = co_await Send("DELETE", std::move(path), std::nullopt);
    const ApiResponse response = Expect(ApiResponse::Parse(answer.body));
    if (response.Code == ApiResponseCode::Success && !alive.expired()) {
        const auto it = std::find(channels_.begin(), channels_.end(), channelName);
        // Removes at most one entry, and a name that was not listed is no error.
        if (it != channels_.end()) channels_.erase(it);
    }
    co_return response.Code;
}

Engine::Task<ApiResponseCode> BrenvoRtcConnection::WriteDataOnClientMemory(std::string key, JsonValue value) {
    RequireConnection();
    std::string body = JsonBody({{"Id", *id_}, {"Key", key}, {"Value", value}});
    const auto answer = co_await Send("POST", "/client/addDataOnMemory", std::move(body));
    co_return Expect(ApiResponse::Parse(answer.body)).Code;
}

Engine::Task<JsonValue> BrenvoRtcConnection::GetAllOfMemoryKeys() {
    RequireConnection();
    // Hands its own id to the overload below, which checks the connection again and sends the
    // request.
    co_return co_await GetAllOfMemoryKeys(*id_);
}

// The id may belong to another client, yet this connection must still have its own id to be
// allowed to ask.
Engine::Task<JsonValue> BrenvoRtcConnection::GetAllOfMemoryKeys(std::string netId) {
    RequireConnection();
    const auto answer = co_await Send(
        "GET", "/client/readClientMemory?id=" + Internal::UrlEncode(netId) + "&dataType=0", std::nullopt);
    const ApiResponse response = Expect(ApiResponse::Parse(answer.body));
    // A refusal becomes a null value, and so does a successful answer with a null body, so the
    // caller cannot tell these two apart.
    if (response.Code != ApiResponseCode::Success) co_return JsonValue();
    if (!response.Body.IsNull() && !response.Body.IsObject())
        throw ConversionError("the client memory is not a JSON object");
    co_return response.Body;
}

Engine::Task<BrenvoRTC::Models::ChannelClients> BrenvoRtcConnection::GetChannelClients(
    std::string channelName) {
    RequireConnection();
    const auto answer = co_await Send(
        "GET", "/client/getChannelMembers?channelName=" + Internal::UrlEncode(channelName), std::nullopt);
    const ApiResponse response = Expect(ApiResponse::Parse(answer.body));
    BrenvoRTC::Models::ChannelClients clients;
    clients.Code = response.Code;
    // The list is read whatever the code says, so callers should look at Code before they rely on
    // Clients.
    clients.Clients = BrenvoRTC::Models::ChannelClient::ListFromJson(response.Body);
    co_return clients;
}

Engine::Task<JsonValue> BrenvoRtcConnection::GetServerTime(Enums::TimeFormat format) {
    // The format travels as its number: UnixTimeStampMs sends "format=0" and DateTimeFormat
    // "format=2". The shape of the returned body depends on it, so each caller below must read the
    // body as the type it asked for.
    const auto answer = co_await Send(
        "GET", "/getCurrentTime?format=" + std::to_string(static_cast<int32_t>(format)), std::nullopt);
    co_return Expect(ApiResponse::Parse(answer.body)).Body;
}

Engine::Task<int64_t> BrenvoRtcConnection::GetServerMilliSecondTimeStamp() {
    const JsonValue body = co_await GetServerTime(Enums::TimeFormat::UnixTimeStampMs);
    co_return body.AsInt64();
}

Engine::Task<int64_t> BrenvoRtcConnection::GetServerSecondTimeStamp() {
    const JsonValue body = co_await GetServerTime(Enums::TimeFormat::UnixTimeStampSc);
    co_return body.AsInt64();
}

Engine::Task<BrenvoRtcConnection::Clock::time_point> BrenvoRtcConnection::GetServerTimeDateTime() {
    const JsonValue body = co_await GetServerTime(Enums::TimeFormat::DateTimeFormat);
    co_return ParseIsoDateTime(body.AsString());
}

Engine::Task<bool> BrenvoRtcConnection::SynchronizeServerTime() {
    const std::weak_ptr<BrenvoRtcConnection* const> alive = life_;
    // Every std::exception from the request or from reading the answer ends as a logged warning
    // and false, and the previously recorded server time stays as it was.
    try {
        const auto askedAt = Clock::now();
        const int64_t ms = co_await GetServerMilliSecondTimeStamp();
        // RecordServerTime writes to members, so it must not run once the connection has ended.
        if (alive.expired()) co_return false;
        // The answer was made about half-way through the round trip.
        const auto roundTrip = Clock::now() - askedAt;
        // With a request sent at local 10000 ms, an answer at 10200 ms and a server value of 50000
        // ms, the round trip is 200 ms and 50100 ms is recorded as the server's present time.
        RecordServerTime(Clock::time_point(std::chrono::milliseconds(ms)) + roundTrip / 2);
        co_return true;
    } catch (const std::exception& e) {
        Engine::Log::Warning(std::string("[SynchronizeServerTime] Error Message: ") + e.what());
        co_return false;
    }
}

Engine::Task<BrenvoRtcConnection::CallResult> BrenvoRtcConnection::CallFunction(std::string functionName,
                                                                                JsonValue param,
                                                                                std::string microService,
                                                                                std::string moduleName) {
    BrenvoRTC::Models::MicroServiceFunctionCall call;
    call.MicroServiceName = std::move(microService);
    call.ModuleName = std::move(moduleName);
    call.FunctionName = std::move(functionName);
    call.Params = BrenvoRTC::Models::MicroServiceFunctionCall::ParamsOf(param);
    const auto answer = co_await Send("POST", "/microServices/callFunction", call.ToString());
    // A failure status means the call reached no function; the body is not read.
    if (!answer.IsSuccess())
        co_return CallResult{ApiResponseCode::MicroServiceFunctionNotFound, std::nullopt};
    // A success status with an empty body is an exception, not a CallResult, since there is no
    // record to return.
    const ApiResponse response = Expect(ApiResponse::Parse(answer.body));
    // The answer's own code is not consulted: whether the function succeeded is told by the record.
    co_return CallResult{ApiResponseCode::Success,
                         BrenvoRTC::Models::MicroServiceCallResult::FromJson(response.Body)};
}

Engine::Task<ApiResponseCode> BrenvoRtcConnection::CallFunctionAsReflection(std::string functionName,
                                                                            JsonValue param,
                                                                            std::string microService,
                                                                            std::string moduleName) {
    // The function name is copied, not moved, because the handler lookup below still needs it.
    const CallResult outcome =
        co_await CallFunction(functionName, std::move(param), std::move(microService), std::move(moduleName));
    const auto& [code, result] = outcome;
    // Without a record, as after a failure status, there is nothing to hand to a handler, so the
    // code goes back unchanged.
    if (!result) co_return code;
    // The lookup comes after the server's answer: MicroServiceFunctionDosntDeclare therefore means
    // that no local handler is registered, not that the remote call was skipped.
    const auto handler = MicroServiceFunctionRegistry::Default().Find(functionName);
    if (!handler) co_return ApiResponseCode::MicroServiceFunctionDosntDeclare;
    // The handler also runs when the function reported failure; it has to look at the success flag
    // it is given.
    handler->invoke(result->Success, result->Result);
    co_return code;
}

}  // namespace BrenvoRtc
