/*
 * Runs the player's account at the web service: sign-up, login, profile, metadata and reports. Two
 * pieces of state outlive a call: the token in the encrypted settings, written after a login or a
 * successful login check, and the cached player id; LogOut clears both. Requests follow one
 * pattern: build the request, await the answer, then read the body or map the failure to a result.
 * Some operations check for a stored token first and send nothing without one. A successful answer
 * of the wrong shape throws to the caller where its body is read.
 */
#include "api/ApiRequests/UserApiRequests.h"

#include <regex>

#include "api/ApiRequests/ApiCall.h"
#include "api/GameConfig.h"
#include "api/Library/Extensions/HttpStatusNames.h"
#include "api/Library/Extensions/RestClientExtensions.h"
#include "api/Library/Extensions/StringExtensions.h"
#include "engine/Log.h"
#include "settings/EncyptionPrefs.h"
#include "settings/Md5Hash.h"

namespace Brenvo::ApiRequests {

using namespace detail;
using Enums::ApiResult;
using Enums::CreateUserResult;
using Enums::LoginResult;
using Library::EncyptionPrefs;
using Library::Extensions::HttpStatusName;
using Library::Extensions::RestClientExtensions;
using nlohmann::ordered_json;

namespace {

// Stores the "token" of an answer; false (and the error line) when there is none.
bool StoreToken(const nlohmann::json& answer) {
    // A null token counts as missing, and the one already stored is then left untouched.
    const std::optional<std::string> token = TextMember(answer, "token");
    if (!token) {
        Engine::Log::Error("Token not found!");
        return false;
    }
    EncyptionPrefs::SetEncryptedData(EncyptionPrefs::TokenKey, *token);
    return true;
}

}  // namespace

// Asks the service to confirm the stored token. A successful answer must carry a token, which
// replaces the stored one; without it the result is Failed even though the request succeeded.
Engine::Task<LoginResult> UserApiRequests::CheckClientIsLogin() {
    if (!HasToken()) co_return LoginResult::Failed;
    const auto client = GameConfig::GetApiClient(true);
    const RestResponse r =
        co_await RestClientExtensions::PutAsync(client, RestRequest("/api/Users/VerifyLogin"));
    // No answer at all: the game may start without the web service.
    if (r.StatusCode == 0) co_return LoginResult::Success;
    if (r.IsSuccessful()) co_return StoreToken(SuccessObject(r)) ? LoginResult::Success : LoginResult::Failed;
    // ReadError throws on a body that is not JSON, so an HTML error page ends in an exception here
    // and not in Failed.
    const auto error = ReadError(r);
    if (error && error->ResultCode == ApiResult::UserAccountIsDisable)
        co_return LoginResult::UserAccountIsDisable;
    if (error && error->ResultCode == ApiResult::UserAccountWasBanned)
        co_return LoginResult::UserAccountWasBanned;
    co_return LoginResult::Failed;
}

// False covers every doubt: no stored token, no answer, a refusal, or a missing "isOnline".
// Nothing is logged for a failed request.
Engine::Task<bool> UserApiRequests::CheckClientIsOnline() {
    if (!HasToken()) co_return false;
    const auto client = GameConfig::GetApiClient(true);
    const RestResponse r =
        co_await RestClientExtensions::GetAsync(client, RestRequest("/api/Users/isOnline"));
    if (!r.IsSuccessful()) co_return false;
    co_return BoolMember(SuccessObject(r), "isOnline");
}

// The checks run before anything is sent, and an empty phone number or email passes as not given.
// The user is held by reference across the await, so it must outlive the task. Success stores no
// token; logging in is a separate call.
Engine::Task<CreateUserResult> UserApiRequests::CreateUser(Models::User& user) {
    // An optional 0 or country prefix, then 9 and nine more digits: "09123456789" matches as "0"
    // plus "9123456789". The whole text must match, so spaces or dashes are refused.
    static const std::regex phone(R"(^(?:0|98|\+98|\+980|0098|098|00980)?(9[0-9]{9})$)");
    static const std::regex userName("^[a-zA-Z0-9_-]+$");
    if (!user.PhoneNumber.empty() && !std::regex_match(user.PhoneNumber, phone))
        co_return CreateUserResult::InvalidPhoneNumber;
    if (!user.Email.empty() && !Library::Extensions::StringExtensions::IsEmail(user.Email))
        co_return CreateUserResult::InvalidEmail;
    // The pattern needs at least one character and the size check allows up to 25, so valid names
    // have 1 to 25 characters.
    if (!std::regex_match(user.UserName, userName) || user.UserName.size() >= 26)
        co_return CreateUserResult::InvalidUserName;

    // This overwrites the caller's password with its digest. A repeated call needs the plain
    // password set again, or the digest itself would be hashed.
    user.Password = Library::Md5Hash::Create(user.Password);
    const auto client = GameConfig::GetApiClient(true);
    RestRequest request("/api/Users/SignUp");
    request.AddJsonBody(user.ToJson());
    const RestResponse r = co_await RestClientExtensions::PostAsync(client, std::move(request));
    if (r.IsSuccessful()) co_return CreateUserResult::Success;

    const auto error = ReadError(r);
    // No record means the body was empty, so only the status name is worth logging.
    if (!error) {
        Warn("CreateUser", "HttpStatusCode: ", HttpStatusName(r.StatusCode));
        co_return CreateUserResult::Failed;
    }
    // Codes with a result of their own return without logging; the rest fall through to the
    // warnings and Failed.
    switch (error->ResultCode) {
        case ApiResult::EmailExists:
            co_return CreateUserResult::EmailExists;
        case ApiResult::InvalidPhoneNumber:
            co_return CreateUserResult::InvalidPhoneNumber;
        case ApiResult::UserNameExists:
            co_return CreateUserResult::UserNameExists;
        case ApiResult::PhoneNumberExists:
            co_return CreateUserResult::PhoneNumberExists;
        case ApiResult::YouAreAlreadyLoggedIn:
            co_return CreateUserResult::YouAreAlreadyLoggedIn;
        default:
            break;
    }
    Warn("CreateUser", "Response: ", r.Content);
    Warn("CreateUser", "StatusCode: ", HttpStatusName(r.StatusCode));
    co_return CreateUserResult::Failed;
}

Engine::Task<bool> UserApiRequests::CreateMetaData(std::string key, std::string value) {
    const auto client = GameConfig::GetApiClient(true);
    ordered_json body;
    body["metaKey"] = key;
    body["value"] = value;
    const RestResponse r =
        co_await RestClientExtensions::PostAsync(client, JsonRequest("/api/Users/CreateMeta", body));
    if (r.IsSuccessful()) co_return true;
    // Logs only when the failed answer had an empty body; an error record gives false without a
    // line.
    if (!ReadError(r)) LogStatusAndContent("CreateMetaData", r);
    co_return false;
}

// The member names differ from those of CreateMetaData ("key" and "newVal" here), so the two
// bodies are not interchangeable.
Engine::Task<bool> UserApiRequests::EditMetaData(std::string key, std::string value) {
    const auto client = GameConfig::GetApiClient(true);
    ordered_json body;
    body["key"] = key;
    body["newVal"] = value;
    const RestResponse r =
        co_await RestClientExtensions::PutAsync(client, JsonRequest("/api/Users/editMetaValue", body));
    co_return r.IsSuccessful();
}

// nullopt means either a failed request or an answer without a "value", so callers cannot tell the
// two apart.
Engine::Task<std::optional<std::string>> UserApiRequests::GetUserMeta(std::string key) {
    const auto client = GameConfig::GetApiClient(true);
    const RestResponse r = co_await RestClientExtensions::GetAsync(
        client, RestRequest("/api/Users/GetMeta/" + EscapeComponent(key)));
    if (r.IsSuccessful()) co_return TextMember(SuccessObject(r), "value");
    if (!ReadError(r)) LogStatusAndContent("GetUserMeta", r);
    co_return std::nullopt;
}

Engine::Task<bool> UserApiRequests::DeleteMeta(std::string key) {
    const auto client = GameConfig::GetApiClient(true);
    const RestResponse r = co_await RestClientExtensions::DeleteAsync(
        client, RestRequest("/api/Users/DeleteMeta/" + EscapeComponent(key)));
    co_return r.IsSuccessful();
}

// Checks the stored token first and sends the credentials only if that check does not succeed. The
// strings are taken by value so that they live through the awaits.
Engine::Task<LoginResult> UserApiRequests::LoginUser(std::string username, std::string password) {
    const LoginResult check = co_await CheckClientIsLogin();
    // The check also reports Success when a token is stored and the service does not answer, so
    // that case ends here as AlreadyLoggedIn. A banned or disabled result goes on to the login,
    // which may be for another account.
    if (check == LoginResult::Success) co_return LoginResult::AlreadyLoggedIn;

    const auto client = GameConfig::GetApiClient(true);
    ordered_json body;
    body["UserName"] = username;
    // The digest has to equal the one CreateUser sends for the same password.
    body["Password"] = Library::Extensions::StringExtensions::ToMd5(password);
    body["DeviceName"] = GameConfig::DeviceName();
    body["DeviceType"] = static_cast<int>(GameConfig::DeviceType());
    const RestResponse r =
        co_await RestClientExtensions::PostAsync(client, JsonRequest("/api/Users/Login", body));
    if (!r.IsSuccessful()) {
        const auto error = ReadError(r);
        // An answer with no record, or with a code not listed below, is logged and becomes Failed.
        if (error) {
            switch (error->ResultCode) {
                case ApiResult::InvalidLogin:
                    co_return LoginResult::Failed;
                case ApiResult::YouAreAlreadyLoggedIn:
                    co_return LoginResult::AlreadyLoggedIn;
                case ApiResult::UserAccountWasBanned:
                    co_return LoginResult::UserAccountWasBanned;
                case ApiResult::UserAccountIsDisable:
                    co_return LoginResult::UserAccountIsDisable;
                default:
                    break;
            }
        }
        Warn("LoginUser", "Response: ", r.Content);
        Warn("LoginUser", "StatusCode: ", HttpStatusName(r.StatusCode));
        co_return LoginResult::Failed;
    }

    co_await Engine::Delay(1000);  // resumes on the main thread
    if (InitialDataStarter) InitialDataStarter();
    co_return StoreToken(SuccessObject(r)) ? LoginResult::Success : LoginResult::Failed;
}

Engine::Task<std::optional<Models::User>> UserApiRequests::GetUserInfo(bool includeMeta) {
    const auto client = GameConfig::GetApiClient(true);
    RestRequest request("/api/Users/Info");
    // The parameter is left out, not sent as false, when metadata is not wanted.
    if (includeMeta) request.AddQueryParameter("includeMeta", "True");
    const RestResponse r = co_await RestClientExtensions::GetAsync(client, std::move(request));
    if (r.IsSuccessful()) co_return Models::User::FromJson(SuccessObject(r));
    StandardFailure("GetUserInfo", r);
    co_return std::nullopt;
}

// The pair is wins, then losses. A failed request gives (0, 0), the same as a player with no
// results.
Engine::Task<std::pair<int, int>> UserApiRequests::GetWinAndLoseCount() {
    const auto client = GameConfig::GetApiClient(true);
    const RestResponse r =
        co_await RestClientExtensions::GetAsync(client, RestRequest("/api/Users/winAndLoseCount"));
    if (r.IsSuccessful()) {
        const auto j = SuccessObject(r);
        co_return std::pair<int, int>(static_cast<int>(IntMember(j, "win")),
                                      static_cast<int>(IntMember(j, "lose")));
    }
    StandardFailure("GetWinAndLoseCount", r);
    co_return std::pair<int, int>(0, 0);
}

// Returns the cached id when there is one, so the service is normally asked once per login. 0
// stands for unknown and is never a cache hit, so after a failure the next call asks again.
Engine::Task<int64_t> UserApiRequests::GetMyId() {
    if (myId_ != 0) co_return myId_;
    const auto client = GameConfig::GetApiClient(true);
    const RestResponse r = co_await RestClientExtensions::GetAsync(client, RestRequest("/api/Users/myId"));
    if (r.IsSuccessful()) {
        myId_ = IntMember(SuccessObject(r), "id");
        co_return myId_;
    }
    StandardFailure("GetMyId", r);
    co_return int64_t{0};
}

// Failures are silent: the caller gets nullopt and no line is logged.
Engine::Task<std::optional<Models::UserFriendInfo>> UserApiRequests::GetOpponentInfo(int64_t opponentId) {
    const auto client = GameConfig::GetApiClient(true);
    const RestResponse r = co_await RestClientExtensions::GetAsync(
        client, RestRequest("/api/Users/inMatch/opponentInfo/" + std::to_string(opponentId)));
    if (!r.IsSuccessful()) co_return std::nullopt;
    co_return Models::UserFriendInfo::FromJson(SuccessObject(r));
}

// Local state is cleared only after the service agrees. If it refuses or cannot be reached, the
// token stays and the player remains logged in.
Engine::Task<bool> UserApiRequests::LogOut() {
    const auto client = GameConfig::GetApiClient(true);
    const RestResponse r =
        co_await RestClientExtensions::DeleteAsync(client, RestRequest("/api/Users/LogOut"));
    if (!r.IsSuccessful()) co_return false;
    EncyptionPrefs::DeleteEncryptedData(EncyptionPrefs::TokenKey);
    // Without this the next account to log in would be given the previous player's id by GetMyId.
    myId_ = 0;
    co_return true;
}

// nullopt means the request failed, while an empty list means nobody matched. A successful body
// that is not an array throws InvalidResponseError.
Engine::Task<std::optional<std::vector<Models::User>>> UserApiRequests::SearchInUsersByUserName(
    std::string query) {
    const auto client = GameConfig::GetApiClient(true);
    const RestResponse r = co_await RestClientExtensions::GetAsync(
        client, RestRequest("/api/Users/Search/ByUserName?query=" + Library::FormEncode(query)));
    if (!r.IsSuccessful()) {
        StandardFailure("SearchInUsersByUserName", r);
        co_return std::nullopt;
    }
    const nlohmann::json list = Library::Extensions::ParseJson(r.Content, "answer");
    if (!list.is_array()) throw Library::Extensions::InvalidResponseError("the answer is not a JSON array");
    std::vector<Models::User> users;
    for (const auto& item : list) users.push_back(Models::User::FromJson(item));
    co_return users;
}

namespace {

// Shared by the profile edits: without a stored token it returns false with no request and no log
// line. The label and path are kept as bare pointers across the await, so they must outlive the
// task; the callers pass literals.
Engine::Task<bool> GuardedPut(const char* label, const char* path, ordered_json body) {
    if (!HasToken()) co_return false;
    const auto client = GameConfig::GetApiClient(true);
    const RestResponse r = co_await RestClientExtensions::PutAsync(client, JsonRequest(path, body));
    if (r.IsSuccessful()) co_return true;
    StandardFailure(label, r);
    co_return false;
}

}  // namespace

// Not a coroutine itself: it builds the body and returns GuardedPut's task, which owns the moved
// body, so nothing here has to outlive the call.
Engine::Task<bool> UserApiRequests::EditUserName(std::string newUserName) {
    ordered_json body;
    body["username"] = newUserName;
    return GuardedPut("EditUserName", "/api/Users/editUserName", std::move(body));
}

Engine::Task<bool> UserApiRequests::EditAvatar(std::string avatarName) {
    ordered_json body;
    body["avatarName"] = avatarName;
    return GuardedPut("EditAvatar", "/api/Users/changeCurrentAvatar", std::move(body));
}

Engine::Task<bool> UserApiRequests::EditCoin(std::string reason, int value) {
    ordered_json body;
    body["value"] = value;
    body["reason"] = reason;
    return GuardedPut("EditCoin", "/api/Users/coin/change", std::move(body));
}

// Unlike the edits above, this sends the report without checking for a stored token first. The
// result depends on the status alone.
Engine::Task<bool> UserApiRequests::ReportPlayer(int64_t targetPlayerId, std::string desc) {
    const auto client = GameConfig::GetApiClient(true);
    ordered_json body;
    body["UserId"] = targetPlayerId;
    body["Description"] = desc;
    const RestResponse r =
        co_await RestClientExtensions::PostAsync(client, JsonRequest("/api/Users/report", body));
    if (!ReadError(r)) LogStatusAndContent("ReportPlayer", r);
    co_return r.IsSuccessful();
}

}  // namespace Brenvo::ApiRequests
