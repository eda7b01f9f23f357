/*
 * Turns user records and player summaries into objects from the service's JSON, and user records
 * back into JSON text. Reading first insists on a JSON object, then fills a default-built record
 * member by member, so whatever the JSON leaves out keeps its default. Writing turns empty texts
 * into null, and reading a null leaves the text empty, so the two directions agree.
 */
#include "api/Models/User.h"

#include "api/Library/Extensions/JsonExtensions.h"
#include "api/Models/ModelRead.h"
#include "api/Models/UserFriendInfo.h"

namespace Brenvo::Models {
namespace {

using detail::Read;
using detail::ReadTime;
using Library::Extensions::InvalidResponseError;
using nlohmann::json;

json TextOrNull(const std::string& s) { return s.empty() ? json(nullptr) : json(s); }

}  // namespace

// The avatar is not a parameter: it starts as the name that ServerGenderName gives for the gender.
// Members not listed here keep their header defaults, so Id is 0 and UpdatedAt is empty.
User::User(std::string userName, std::string password, std::string displayName, int userLevel, int xp,
           Enums::ServerGender gender)
    : UserName(std::move(userName)),
      Password(std::move(password)),
      DisplayName(std::move(displayName)),
      UserLevel(userLevel),
      Xp(xp),
      Avatar(Enums::ServerGenderName(gender)),
      Sex(gender) {}

std::string User::ToJson() const {
    // ordered_json keeps the order of insertion, where plain json would sort the keys, so the
    // order of these assignments is the order of the text.
    nlohmann::ordered_json j;
    j["Id"] = Id;
    j["UserName"] = TextOrNull(UserName);
    j["Password"] = TextOrNull(Password);
    j["DisplayName"] = TextOrNull(DisplayName);
    j["Email"] = TextOrNull(Email);
    j["PhoneNumber"] = TextOrNull(PhoneNumber);
    j["UserLevel"] = UserLevel;
    j["Xp"] = Xp;
    j["Coin"] = Coin;
    j["Avatar"] = TextOrNull(Avatar);
    j["Sex"] = static_cast<int>(Sex);
    j["OtpEnabled"] = OtpEnabled;
    j["IsBanned"] = IsBanned;
    j["IsActivated"] = IsActivated;
    j["CreatedAt"] = FormatTimestamp(CreatedAt);
    j["UpdatedAt"] = UpdatedAt ? json(FormatTimestamp(*UpdatedAt)) : json(nullptr);
    j["IsOnline"] = IsOnline;
    j["NetId"] = TextOrNull(NetId);
    return j.dump();
}

User User::FromJson(const json& j) {
    if (!j.is_object()) throw InvalidResponseError("a user record is not a JSON object");
    User u;
    Read(j, "Id", u.Id);
    Read(j, "UserName", u.UserName);
    Read(j, "Password", u.Password);
    Read(j, "DisplayName", u.DisplayName);
    Read(j, "Email", u.Email);
    Read(j, "PhoneNumber", u.PhoneNumber);
    Read(j, "UserLevel", u.UserLevel);
    Read(j, "Xp", u.Xp);
    Read(j, "Coin", u.Coin);
    Read(j, "Avatar", u.Avatar);
    // The enum travels as a number, as ToJson writes it, so it is read into an int and cast; a
    // missing or null member leaves 0.
    int sex = 0;
    Read(j, "Sex", sex);
    u.Sex = static_cast<Enums::ServerGender>(sex);
    Read(j, "OtpEnabled", u.OtpEnabled);
    Read(j, "IsBanned", u.IsBanned);
    Read(j, "IsActivated", u.IsActivated);
    // ReadTime fills an optional, but CreatedAt is a plain timestamp: the detour lets an absent
    // time leave the default of year 1 in place.
    std::optional<Timestamp> created;
    ReadTime(j, "CreatedAt", created);
    if (created) u.CreatedAt = *created;
    ReadTime(j, "UpdatedAt", u.UpdatedAt);
    Read(j, "IsOnline", u.IsOnline);
    Read(j, "NetId", u.NetId);
    return u;
}

UserFriendInfo UserFriendInfo::FromJson(const json& j) {
    if (!j.is_object()) throw InvalidResponseError("a player summary is not a JSON object");
    UserFriendInfo u;
    Read(j, "Id", u.Id);
    Read(j, "Username", u.Username);
    Read(j, "DisplayName", u.DisplayName);
    Read(j, "Avatar", u.Avatar);
    Read(j, "Level", u.Level);
    Read(j, "IsOnline", u.IsOnline);
    Read(j, "NetId", u.NetId);
    return u;
}

}  // namespace Brenvo::Models
