/*
 * Turns account records into JSON objects for the clients. The own and the public view go through
 * one builder, so both carry the same keys and differ only in values; the friend summary is built
 * apart. Online state and connection id come from the ServiceContext, not from the record.
 */
#include "server/web/UserJson.h"

#include "server/common/OnlineDirectory.h"
#include "server/storage/UserStore.h"
#include "server/web/ServiceContext.h"
#include "text/IsoTime.h"

namespace BrenvoServer {

namespace {

Json UserJson(const Storage::UserRecord& u, const ServiceContext& service, bool own, bool withNetId) {
    Json j;
    j["Id"] = u.id;
    j["UserName"] = u.userName;
    j["Password"] = nullptr;
    j["DisplayName"] = u.displayName;
    // Private values are blanked rather than left out, so a client finds the same keys in both
    // views.
    j["Email"] = own ? u.email : "";
    j["PhoneNumber"] = own ? u.phoneNumber : "";
    j["UserLevel"] = u.userLevel;
    j["Xp"] = u.xp;
    j["Coin"] = own ? u.coin : 0;
    j["Avatar"] = u.avatar;
    j["Sex"] = u.sex;
    j["OtpEnabled"] = own ? u.otpEnabled : false;
    j["IsBanned"] = u.isBanned;
    j["IsActivated"] = u.isActivated;
    j["CreatedAt"] = Brenvo::Text::IsoTime(u.createdAt);
    if (u.updatedAt)
        j["UpdatedAt"] = Brenvo::Text::IsoTime(*u.updatedAt);
    else
        j["UpdatedAt"] = nullptr;
    j["IsOnline"] = service.IsOnline(u.id);
    j["NetId"] = withNetId ? service.NetId(u.id) : std::string();
    return j;
}

}  // namespace

Json OwnUserJson(const Storage::UserRecord& user, const ServiceContext& service) {
    return UserJson(user, service, true, true);
}

Json PublicUserJson(const Storage::UserRecord& user, const ServiceContext& service, bool withNetId) {
    return UserJson(user, service, false, withNetId);
}

Json UserFriendInfoJson(const Storage::UserRecord& u, const ServiceContext& service) {
    Json j;
    j["Id"] = u.id;
    // The keys here are Username and Level, where the full record has UserName and UserLevel.
    j["Username"] = u.userName;
    j["DisplayName"] = u.displayName;
    j["Avatar"] = u.avatar;
    j["Level"] = u.userLevel;
    j["IsOnline"] = service.IsOnline(u.id);
    j["NetId"] = "";
    return j;
}

}  // namespace BrenvoServer
