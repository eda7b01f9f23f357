#pragma once
// The server's database file "brenvo.db" in the data folder, with one object per kind of record.

#include <string>

#include "server/storage/CoinLedger.h"
#include "server/storage/Database.h"
#include "server/storage/FriendStore.h"
#include "server/storage/MessengerStore.h"
#include "server/storage/MetaStore.h"
#include "server/storage/PlayerStatsStore.h"
#include "server/storage/ReportStore.h"
#include "server/storage/SessionStore.h"
#include "server/storage/UserStore.h"
#include "server/storage/WordStore.h"

namespace BrenvoServer::Storage {

inline constexpr const char* kDatabaseFileName = "brenvo.db";

std::string DatabasePath(const std::string& dataDir);

class Storage {
public:
    explicit Storage(const std::string& dataDir) : db(DatabasePath(dataDir)) {}

    Database db;
    UserStore users{db};
    SessionStore sessions{db};
    MetaStore meta{db};
    CoinLedger coins{db};
    PlayerStatsStore stats{db};
    ReportStore reports{db};
    WordStore words{db};
    FriendStore friends{db};
    MessengerStore messenger{db};
};

}  // namespace BrenvoServer::Storage
