#pragma once
// What every route handler works with: the settings, the database and who is online.

#include <cstdint>

#include "server/web/AddressRanges.h"
#include "server/web/ServerConfig.h"

namespace BrenvoServer {

class AccountPush;
class OnlineDirectory;
namespace Storage {
class Storage;
}

struct ServiceContext {
    ServerConfig config;
    AddressRanges vpnRanges;
    Storage::Storage& storage;
    const OnlineDirectory* online = nullptr;  // null: nobody is online
    AccountPush* push = nullptr;              // null: nothing is pushed to connected players

    static int64_t Now();  // Unix milliseconds
    bool IsOnline(int64_t userId) const;
    std::string NetId(int64_t userId) const;
};

}  // namespace BrenvoServer
