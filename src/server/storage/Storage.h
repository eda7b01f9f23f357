#pragma once
// The server's database, with one object per kind of record: by default the SQLite file "brenvo.db" in
// the data folder, or what server.json's `database` names (another SQLite file, or a PostgreSQL
// connection string).

#include <string>

#include "server/storage/CoinLedger.h"
#include "server/storage/Database.h"
#include "server/storage/FriendStore.h"
#include "server/storage/MessengerStore.h"
#include "server/storage/MetaStore.h"
#include "server/storage/PlayerStatsStore.h"
#include "server/storage/RatingStore.h"
#include "server/storage/ReportStore.h"
#include "server/storage/SessionStore.h"
#include "server/storage/UserStore.h"
#include "server/storage/WordStore.h"

namespace BrenvoServer::Storage {

inline constexpr const char* kDatabaseFileName = "brenvo.db";

std::string DatabasePath(const std::string& dataDir);
// What Database opens for the `database` setting: "" is DatabasePath(dataDir), a relative SQLite path
// is taken from the data folder, a PostgreSQL connection string is kept as it is.
std::string DatabaseLocation(const std::string& dataDir, const std::string& setting);

class Storage {
public:
    explicit Storage(const std::string& dataDir, const std::string& databaseSetting = "")
        : db(DatabaseLocation(dataDir, databaseSetting)) {}

    Database db;
    UserStore users{db};
    SessionStore sessions{db};
    MetaStore meta{db};
    CoinLedger coins{db};
    PlayerStatsStore stats{db};
    RatingStore ratings{db};
    ReportStore reports{db};
    WordStore words{db};
    FriendStore friends{db};
    MessengerStore messenger{db};
};

}  // namespace BrenvoServer::Storage
