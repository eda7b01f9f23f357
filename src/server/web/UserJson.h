#pragma once
// Account records as the clients read them: the full record for its owner, a public view for others.

#include <cstdint>
#include <string>

#include "server/web/JsonBody.h"

namespace BrenvoServer {

struct ServiceContext;
namespace Storage {
struct UserRecord;
}

// Every member of the shared user record, private ones included; the password is never sent.
Json OwnUserJson(const Storage::UserRecord& user, const ServiceContext& service);
// The same shape with the private members (e-mail, phone, coins, sign-in settings) left at defaults. The
// connection id (NetId) is given only where a client challenges from it, a friend list; elsewhere "".
Json PublicUserJson(const Storage::UserRecord& user, const ServiceContext& service, bool withNetId = false);
// The opponent summary: Id, Username, DisplayName, Avatar, Level, IsOnline, NetId (""; the duel's own
// packets name the opponent's connection).
Json UserFriendInfoJson(const Storage::UserRecord& user, const ServiceContext& service);

}  // namespace BrenvoServer
