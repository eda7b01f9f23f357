// The HTTP side of the realtime connection and the micro-service calls.
#include <algorithm>
#include <charconv>
#include <ctime>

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

ApiResponse Expect(const std::optional<ApiResponse>& response) {
    if (!response) throw ConversionError("the realtime server answered with an empty body");
    return *response;
}

std::string JsonBody(std::initializer_list<std::pair<std::string, JsonValue>> members) {
    return JsonValue::Object(members).Dump();
}

int ParseDigits(std::string_view text, size_t at, size_t count) {
    int value = 0;
    if (at + count > text.size()) throw ConversionError("not a date and time: " + std::string(text));
    const auto [end, ec] = std::from_chars(text.data() + at, text.data() + at + count, value);
    if (ec != std::errc() || end != text.data() + at + count) throw ConversionError("not a date and time: " + std::string(text));
    return value;
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// "YYYY-MM-DDTHH:MM:SS[.fraction][Z|+hh:mm|-hh:mm]"; without a zone the time is taken as UTC.
BrenvoRtcConnection::Clock::time_point ParseIsoDateTime(std::string_view text) {
    if (text.size() < 19 || text[4] != '-' || text[7] != '-' || (text[10] != 'T' && text[10] != ' ') || text[13] != ':' ||
        text[16] != ':')
        throw ConversionError("not a date and time: " + std::string(text));
    const int year = ParseDigits(text, 0, 4), month = ParseDigits(text, 5, 2), day = ParseDigits(text, 8, 2);
    const int hour = ParseDigits(text, 11, 2), minute = ParseDigits(text, 14, 2), second = ParseDigits(text, 17, 2);
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
        throw ConversionError("not a date and time: " + std::string(text));
    size_t at = 19;
    int64_t micros = 0;
    if (at < text.size() && text[at] == '.') {
        ++at;
        int digits = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            if (digits < 6) micros = micros * 10 + (text[at] - '0'), ++digits;
            ++at;
        }
        if (digits == 0) throw ConversionError("not a date and time: " + std::string(text));
        while (digits++ < 6) micros *= 10;
    }
    int64_t offsetSeconds = 0;
    if (at < text.size()) {
        if (text[at] == 'Z' && at + 1 == text.size()) {
            ++at;
        } else if ((text[at] == '+' || text[at] == '-') && at + 6 == text.size() && text[at + 3] == ':') {
            const int sign = text[at] == '-' ? -1 : 1;
            offsetSeconds = sign * (ParseDigits(text, at + 1, 2) * 3600 + ParseDigits(text, at + 4, 2) * 60);
            at += 6;
        } else {
            throw ConversionError("not a date and time: " + std::string(text));
        }
    }
    const int64_t seconds = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
                            hour * 3600 + minute * 60 + second - offsetSeconds;
    return BrenvoRtcConnection::Clock::time_point(
        std::chrono::duration_cast<BrenvoRtcConnection::Clock::duration>(std::chrono::seconds(seconds) +
                                                                         std::chrono::microseconds(micros)));
}

}  // namespace

void BrenvoRtcConnection::RequireConnection() const {
    if (!IsConnected() || !id_ || id_->find_first_not_of(" \t\r\n") == std::string::npos)
        throw InvalidOperationError(NoConnection);
}

Internal::HttpClient& BrenvoRtcConnection::GetHttpClient() {
    if (auto* ready = httpClientReady_.load(std::memory_order_acquire)) return *ready;
    std::lock_guard lock(_httpClientLockObject);
    if (auto* ready = httpClientReady_.load(std::memory_order_relaxed)) return *ready;
    const std::string base = Enums::SchemeOf(apiProtocol) + "://" + address + ":" + std::to_string(apiPort);
    _httpClient = std::make_unique<Internal::HttpClient>(base);
    Engine::Log::Info(base);
    httpClientReady_.store(_httpClient.get(), std::memory_order_release);
    return *_httpClient;
}

std::string BrenvoRtcConnection::HttpBaseAddress() { return GetHttpClient().BaseAddress(); }

Engine::Task<Internal::HttpAnswer> BrenvoRtcConnection::Send(std::string method, std::string path, std::optional<std::string> body) {
    co_return co_await GetHttpClient().Send(std::move(method), std::move(path), std::move(body));
}

Engine::Task<int32_t> BrenvoRtcConnection::GetCountOfOnlineClients() {
    const auto answer = co_await Send("GET", "/client/count", std::nullopt);
    if (!answer.IsSuccess()) throw InvalidOperationError("GetCountOfOnlineClients doesn't work.");
    const auto response = ApiResponse::Parse(answer.body);
    if (!response) throw InvalidOperationError("GetCountOfOnlineClients doesn't work.");
    const auto count = response->Body.Member("count");
    if (!count) throw ConversionError("the answer has no count");
    co_return count->AsInt32();
}

Engine::Task<ApiResponseCode> BrenvoRtcConnection::SubscribeChannel(std::string channelName) {
    RequireConnection();
    const std::weak_ptr<int> alive = alive_;
    std::string body = JsonBody({{"Id", *id_}, {"ChannelName", channelName}});
    const auto answer = co_await Send("POST", "/client/subscribeChannel", std::move(body));
    const ApiResponse response = Expect(ApiResponse::Parse(answer.body));
    if (response.Code == ApiResponseCode::Success && !alive.expired()) channels_.push_back(channelName);
    co_return response.Code;
}

Engine::Task<ApiResponseCode> BrenvoRtcConnection::UnsubscribeChannel(std::string channelName) {
    RequireConnection();
    const std::weak_ptr<int> alive = alive_;
    std::string path = "/client/unsubscribeChannel?id=" + Internal::UrlEncode(*id_) + "&channelName=" + Internal::UrlEncode(channelName);
    const auto answer = co_await Send("DELETE", std::move(path), std::nullopt);
    const ApiResponse response = Expect(ApiResponse::Parse(answer.body));
    if (response.Code == ApiResponseCode::Success && !alive.expired()) {
        const auto it = std::find(channels_.begin(), channels_.end(), channelName);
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
    co_return co_await GetAllOfMemoryKeys(*id_);
}

Engine::Task<JsonValue> BrenvoRtcConnection::GetAllOfMemoryKeys(std::string netId) {
    RequireConnection();
    const auto answer = co_await Send("GET", "/client/readClientMemory?id=" + Internal::UrlEncode(netId) + "&dataType=0", std::nullopt);
    const ApiResponse response = Expect(ApiResponse::Parse(answer.body));
    if (response.Code != ApiResponseCode::Success) co_return JsonValue();
    if (!response.Body.IsNull() && !response.Body.IsObject()) throw ConversionError("the client memory is not a JSON object");
    co_return response.Body;
}

Engine::Task<BrenvoRTC::Models::ChannelClients> BrenvoRtcConnection::GetChannelClients(std::string channelName) {
    RequireConnection();
    const auto answer = co_await Send("GET", "/client/getChannelMembers?channelName=" + Internal::UrlEncode(channelName), std::nullopt);
    const ApiResponse response = Expect(ApiResponse::Parse(answer.body));
    BrenvoRTC::Models::ChannelClients clients;
    clients.Code = response.Code;
    clients.Clients = BrenvoRTC::Models::ChannelClient::ListFromJson(response.Body);
    co_return clients;
}

Engine::Task<JsonValue> BrenvoRtcConnection::GetServerTime(Enums::TimeFormat format) {
    const auto answer = co_await Send("GET", "/getCurrentTime?format=" + std::to_string(static_cast<int32_t>(format)), std::nullopt);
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
    const std::weak_ptr<int> alive = alive_;
    try {
        const auto askedAt = Clock::now();
        const int64_t ms = co_await GetServerMilliSecondTimeStamp();
        if (alive.expired()) co_return false;
        // The answer was made about half-way through the round trip.
        const auto roundTrip = Clock::now() - askedAt;
        RecordServerTime(Clock::time_point(std::chrono::milliseconds(ms)) + roundTrip / 2);
        co_return true;
    } catch (const std::exception& e) {
        Engine::Log::Warning(std::string("[SynchronizeServerTime] Error Message: ") + e.what());
        co_return false;
    }
}

Engine::Task<BrenvoRtcConnection::CallResult> BrenvoRtcConnection::CallFunction(std::string functionName, JsonValue param,
                                                                                std::string microService,
                                                                                std::string moduleName) {
    BrenvoRTC::Models::MicroServiceFunctionCall call;
    call.MicroServiceName = std::move(microService);
    call.ModuleName = std::move(moduleName);
    call.FunctionName = std::move(functionName);
    call.Params = BrenvoRTC::Models::MicroServiceFunctionCall::ParamsOf(param);
    const auto answer = co_await Send("POST", "/microServices/callFunction", call.ToString());
    // A failure status means the call reached no function; the body is not read.
    if (!answer.IsSuccess()) co_return CallResult{ApiResponseCode::MicroServiceFunctionNotFound, std::nullopt};
    const ApiResponse response = Expect(ApiResponse::Parse(answer.body));
    // The answer's own code is not consulted: whether the function succeeded is told by the record.
    co_return CallResult{ApiResponseCode::Success, BrenvoRTC::Models::MicroServiceCallResult::FromJson(response.Body)};
}

Engine::Task<ApiResponseCode> BrenvoRtcConnection::CallFunctionAsReflection(std::string functionName, JsonValue param,
                                                                            std::string microService, std::string moduleName) {
    const CallResult outcome = co_await CallFunction(functionName, std::move(param), std::move(microService), std::move(moduleName));
    const auto& [code, result] = outcome;
    if (!result) co_return code;
    const auto handler = MicroServiceFunctionRegistry::Default().Find(functionName);
    if (!handler) co_return ApiResponseCode::MicroServiceFunctionDosntDeclare;
    handler->invoke(result->Success, result->Result);
    co_return code;
}

}  // namespace BrenvoRtc
