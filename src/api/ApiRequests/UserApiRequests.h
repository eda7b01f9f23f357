#pragma once
// The player's account at the web service: sign-up, login and the login check, the player's id,
// record and counts, an opponent's summary, the meta store, search, name/avatar/coin changes, reports
// and logout. It owns the account token's life under "ClientAccountToken" (stored encrypted).
//
// Every operation answers a failure value instead of raising HTTP failures; only a body that is not
// JSON (or JSON of the wrong shape) raises Library::Extensions::InvalidResponseError to the caller.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "api/Enums/LoginResult.h"
#include "api/Models/User.h"
#include "api/Models/UserFriendInfo.h"
#include "engine/Task.h"

namespace Brenvo::ApiRequests {

class UserApiRequests {
public:
    static Engine::Task<Enums::LoginResult> CheckClientIsLogin();
    static Engine::Task<bool> CheckClientIsOnline();
    // Replaces user.Password by its MD5 text (also when the service refuses); `user` must outlive the
    // task.
    static Engine::Task<Enums::CreateUserResult> CreateUser(Models::User& user);
    static Engine::Task<bool> CreateMetaData(std::string key, std::string value);
    static Engine::Task<bool> EditMetaData(std::string key, std::string value);
    static Engine::Task<std::optional<std::string>> GetUserMeta(std::string key);
    static Engine::Task<bool> DeleteMeta(std::string key);
    static Engine::Task<Enums::LoginResult> LoginUser(std::string username, std::string password);
    static Engine::Task<std::optional<Models::User>> GetUserInfo(bool includeMeta);
    static Engine::Task<std::pair<int, int>> GetWinAndLoseCount();
    static Engine::Task<int64_t> GetMyId();
    static Engine::Task<std::optional<Models::UserFriendInfo>> GetOpponentInfo(int64_t opponentId);
    static Engine::Task<bool> LogOut();
    static Engine::Task<std::optional<std::vector<Models::User>>> SearchInUsersByUserName(std::string query);
    static Engine::Task<bool> EditUserName(std::string newUserName);
    static Engine::Task<bool> EditAvatar(std::string avatarName);
    static Engine::Task<bool> EditCoin(std::string reason, int value);
    // Whether the service took the report (a 2xx answer), so the report page can say it was sent.
    static Engine::Task<bool> ReportPlayer(int64_t targetPlayerId, std::string desc);

    // Started, without waiting, after a successful login: the meta store's creation of the player's
    // initial data. The meta store sets it when it is created.
    static inline std::function<void()> InitialDataStarter;

    static int64_t MyId() { return myId_; }
    static void ResetForTests() { myId_ = 0; }

private:
    static inline int64_t myId_ = 0;
};

}  // namespace Brenvo::ApiRequests
