// Sign-up, login, the login check (which hands out a fresh token), logout, and "is this account
// online". The password arrives as its MD5 text and is kept only as a salted PBKDF2 hash.

#include <algorithm>
#include <chrono>
#include <memory>

#include "server/common/OnlineDirectory.h"
#include "server/storage/Crypto.h"
#include "server/storage/Storage.h"
#include "server/web/JsonBody.h"
#include "server/web/Router.h"
#include "server/web/Routes.h"
#include "server/web/ServiceContext.h"
#include "server/web/Throttle.h"
#include "server/web/Validation.h"

namespace BrenvoServer {

namespace {

constexpr const char* kStartingCoinsReason = "starting coins";

// Failed logins slow further tries: for one account from one address (guessing its password), for one
// address (guessing many), and for the account from everywhere (guessing from many addresses). The last
// one does not hold a device that has logged in to the account from the same address before, so a
// crowd of guessers cannot lock the owner out.
struct LoginThrottles {
    explicit LoginThrottles(const ServerConfig& config)
        : pairs(config.loginFreeFailuresPerAccount),
          addresses(config.loginFreeFailuresPerAddress),
          accounts(config.loginFreeFailuresPerAccountAllAddresses) {}
    FailureThrottle pairs;
    FailureThrottle addresses;
    FailureThrottle accounts;
};

// Folds only the bytes A to Z, with no locale involved, so "Ali" and "ALI" share one failure count
// and changing case does not win fresh tries. Other bytes pass through unchanged, which matters
// because Login builds the key before it validates the name.
std::string AccountKey(std::string_view userName) {
    std::string key(userName);
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return key;
}

// Sign-ups per address, and over all addresses per minute: a crowd of new accounts is no way around the
// limits each account has.
struct SignUpLimits {
    explicit SignUpLimits(const ServerConfig& config)
        : perAddress(config.signUpsPerAddressPerHour),
          total(config.signUpsPerMinute, std::chrono::minutes(1)) {}
    RateLimit perAddress;
    RateLimit total;
};

HttpResponse SignUp(ServiceContext& svc, RequestContext& ctx, SignUpLimits& limits) {
    if (ctx.userId != 0)
        throw ApiError(409, ApiResult::YouAreAlreadyLoggedIn, "this device is already logged in");
    const Json body = ParseObjectBody(ctx.request);

    const std::string userName = RequiredString(body, "UserName", 256);
    if (!IsValidUserName(userName))
        throw BadRequest("the user name must be 1 to 25 English letters, digits, '-' or '_'");
    const auto digest = NormalisePasswordDigest(RequiredString(body, "Password", 256));
    if (!digest) throw BadRequest("the password must be its MD5 text: 32 hexadecimal digits");

    Storage::NewUser user;
    user.userName = userName;
    const std::string phone = OptionalString(body, "PhoneNumber", 256).value_or("");
    if (!phone.empty()) {
        const auto key = NormalisePhoneNumber(phone);
        if (!key)
            throw ApiError(400, ApiResult::InvalidPhoneNumber,
                           "the phone number is not a valid mobile number");
        user.phoneNumber = phone;
        user.phoneKey = *key;
    }
    const std::string email = OptionalString(body, "Email", 1024).value_or("");
    if (!email.empty()) {
        const auto key = NormaliseEmail(email);
        if (!key) throw BadRequest("the e-mail address is not valid");
        user.email = email;
        user.emailKey = *key;
    }
    const std::string displayName = OptionalString(body, "DisplayName", 1024).value_or("");
    user.displayName = TrimAscii(ShownText(displayName));
    if (user.displayName.empty()) user.displayName = userName;
    if (HasControlCharacters(displayName) || !IsPlainText(user.displayName, 200) ||
        Utf8Length(user.displayName) > 50)
        throw BadRequest("the display name must be 1 to 50 characters without control characters");
    user.sex = static_cast<int>(OptionalInteger(body, "Sex", 0, 1).value_or(0));
    const std::string avatar = OptionalString(body, "Avatar", 1024).value_or("");
    user.avatar = ShownText(avatar);
    if (user.avatar.empty()) user.avatar = user.sex == 0 ? "Male" : "Female";
    if (HasControlCharacters(avatar) || !IsPlainText(user.avatar, 64))
        throw BadRequest("the avatar name must be 1 to 64 characters");
    // Level, experience, coins and the account flags are the server's, whatever the body says.

    // Taken before the hashing; the client reads the refusal as a failed sign-up.
    const int64_t now = ServiceContext::Now();
    TakeOrRefuse(limits.perAddress, ctx.request.remoteAddress, now, "sign-ups from this address");
    TakeOrRefuse(limits.total, std::string(), now, "sign-ups");
    user.passwordHash = Storage::HashPassword(*digest, svc.config.passwordHashIterations);

    auto& storage = svc.storage;
    Storage::Transaction tx(storage.db);
    int64_t id = 0;
    switch (storage.users.Create(user, ServiceContext::Now(), id)) {
        case Storage::CreateUserOutcome::UserNameExists:
            throw ApiError(409, ApiResult::UserNameExists, "the user name is taken");
        case Storage::CreateUserOutcome::EmailExists:
            throw ApiError(409, ApiResult::EmailExists, "the e-mail address is already used");
        case Storage::CreateUserOutcome::PhoneNumberExists:
            throw ApiError(409, ApiResult::PhoneNumberExists, "the phone number is already used");
        case Storage::CreateUserOutcome::Created:
            break;
    }
    if (svc.config.startingCoins > 0)
        storage.coins.Apply(id, svc.config.startingCoins, kStartingCoinsReason, INT32_MAX,
                            ServiceContext::Now());
    tx.Commit();
    Json answer;
    answer["id"] = id;
    return JsonResponse(answer);
}

HttpResponse Login(ServiceContext& svc, RequestContext& ctx, const std::string& dummyHash,
                   LoginThrottles& throttles) {
    if (ctx.userId != 0)
        throw ApiError(409, ApiResult::YouAreAlreadyLoggedIn, "this device is already logged in");
    if (!IsPlainText(ctx.deviceId, 128))
        throw ApiError(400, ApiResult::InvalidHeaders, "the deviceId header is missing or invalid");
    const Json body = ParseObjectBody(ctx.request);
    const std::string userName = RequiredString(body, "UserName", 256);
    const std::string password = RequiredString(body, "Password", 256);
    Storage::DeviceInfo device;
    device.deviceId = ctx.deviceId;
    device.deviceName = OptionalString(body, "DeviceName", 256).value_or("");
    if (HasControlCharacters(device.deviceName) || !IsValidUtf8(device.deviceName))
        throw BadRequest("the device name has control characters");
    device.deviceType = static_cast<int>(OptionalInteger(body, "DeviceType", 0, 3).value_or(0));

    // A try that must wait is refused before any hashing; the client reads the code as a failed login.
    const std::string accountKey = AccountKey(userName);
    const std::string& address = ctx.request.remoteAddress;
    const std::string pairKey = accountKey + '\n' + address;
    const int64_t started = ServiceContext::Now();
    const auto refuse = [](int64_t wait) {
        return ApiError(429, ApiResult::InvalidLogin, "too many failed logins; try again later")
            .RetryAfter(wait);
    };
    if (const int64_t wait = std::max(throttles.pairs.WaitSeconds(pairKey, started),
                                      throttles.addresses.WaitSeconds(address, started)))
        throw refuse(wait);

    const auto user = IsValidUserName(userName) ? svc.storage.users.FindByUserName(userName) : std::nullopt;
    const int64_t accountWait = throttles.accounts.WaitSeconds(accountKey, started);
    if (accountWait && !(user && svc.storage.sessions.HasLoggedInFrom(user->id, ctx.deviceId, address)))
        throw refuse(accountWait);

    const auto digest = NormalisePasswordDigest(password);
    bool ok = false;
    if (user && digest) {
        ok = Storage::VerifyPassword(*digest, user->passwordHash);
    } else {
        // The same work for an unknown name, so timing does not tell which names exist.
        Storage::VerifyPassword(digest.value_or(password), dummyHash);
    }
    if (!ok) {
        throttles.pairs.Failed(pairKey, started);
        throttles.addresses.Failed(address, started);
        throttles.accounts.Failed(accountKey, started);
        throw ApiError(401, ApiResult::InvalidLogin, "wrong user name or password");
    }
    throttles.pairs.Succeeded(pairKey);
    // While guessers hold the account, the owner's login does not open it to them again.
    if (!accountWait) throttles.accounts.Succeeded(accountKey);
    if (user->isBanned) throw ApiError(403, ApiResult::UserAccountWasBanned, "the account is banned");
    if (!user->isActivated) throw ApiError(403, ApiResult::UserAccountIsDisable, "the account is disabled");

    const int64_t now = ServiceContext::Now();
    Json answer;
    answer["token"] = svc.storage.sessions.Open(user->id, device, ctx.request.remoteAddress, now,
                                                svc.config.tokenLifetimeSeconds * 1000);
    return JsonResponse(answer);
}

// Whether a login will be refused, or judged by the account's devices, before any hashing: it need not
// wait on the hashing lane. Memory only, for the I/O thread; a body it cannot read goes to the lane.
bool MustWait(LoginThrottles& throttles, const HttpRequest& request) {
    if (request.body.size() > 4096) return false;
    const auto body = Json::parse(request.body, nullptr, false);
    if (!body.is_object()) return false;
    const auto name = body.find("UserName");
    if (name == body.end() || !name->is_string()) return false;
    const std::string accountKey = AccountKey(name->get<std::string>());
    const std::string& address = request.remoteAddress;
    const int64_t now = ServiceContext::Now();
    return throttles.pairs.WaitSeconds(accountKey + '\n' + address, now) ||
           throttles.addresses.WaitSeconds(address, now) || throttles.accounts.WaitSeconds(accountKey, now);
}

}  // namespace

void AddAccountRoutes(Router& router, ServiceContext& svc) {
    // Made once so that a login for an unknown name costs what a real one costs.
    auto dummyHash = std::make_shared<std::string>(
        Storage::HashPassword(Storage::RandomToken().substr(0, 32), svc.config.passwordHashIterations));

    auto throttles = std::make_shared<LoginThrottles>(svc.config);

    auto signUps = std::make_shared<SignUpLimits>(svc.config);
    router.Add(
        "POST", "/api/Users/SignUp", Access::Public,
        [&svc, signUps](RequestContext& ctx) { return SignUp(svc, ctx, *signUps); }, true);
    router.Add(
        "POST", "/api/Users/Login", Access::Public,
        [&svc, dummyHash, throttles](RequestContext& ctx) { return Login(svc, ctx, *dummyHash, *throttles); },
        true, [throttles](const HttpRequest& request) { return MustWait(*throttles, request); });

    router.Add("PUT", "/api/Users/VerifyLogin", Access::Authenticated, [&svc](RequestContext& ctx) {
        const int64_t now = ServiceContext::Now();
        Json answer;
        answer["token"] =
            svc.storage.sessions.Rotate(ctx.sessionId, now, svc.config.tokenLifetimeSeconds * 1000,
                                        svc.config.tokenRotationGraceSeconds * 1000);
        return JsonResponse(answer);
    });

    router.Add("DELETE", "/api/Users/LogOut", Access::Authenticated, [&svc](RequestContext& ctx) {
        svc.storage.sessions.Close(ctx.sessionId);
        return EmptyObjectResponse();
    });

    router.Add("GET", "/api/Users/isOnline", Access::Authenticated, [&svc](RequestContext& ctx) {
        Json answer;
        answer["isOnline"] = svc.IsOnline(ctx.userId);
        return JsonResponse(answer);
    });
}

}  // namespace BrenvoServer
