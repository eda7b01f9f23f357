#pragma once
// The web service's settings: "server.json" in the data folder, written with the defaults when it is
// missing. Unknown members and values of the wrong type are refused, so a typo does not pass silently.

#include <cstdint>
#include <string>
#include <vector>

namespace BrenvoServer {

struct ServerConfig {
    int64_t startingCoins = 1000;           // balance of a new account
    int64_t minimumClientBuild = 1;         // builds below this are told to update
    std::string serviceVersion = "0.1.0";   // answered by the version path
    std::vector<std::string> vpnAddressRanges;  // CIDR ranges, e.g. "10.8.0.0/16", "fd00::/8"
    int passwordHashIterations = 310000;    // PBKDF2-HMAC-SHA256 rounds for new password hashes
    int64_t tokenLifetimeSeconds = 30 * 24 * 3600;
    int64_t tokenRotationGraceSeconds = 300;
    int64_t downloadTokenSeconds = 300;
    int64_t userNameChangePrice = 1000;
    int64_t maxBodyBytes = 1 << 20;
    int maxMetaKeysPerUser = 256;
    int64_t maxMetaValueBytes = 64 << 10;
    int searchResultLimit = 20;
    int messageMaxChars = 300;              // characters of one chat message (the client sends up to 300)
    int messagePageSize = 20;               // messages in one page of a chat room
    int messageSendLimit = 30;              // messages one player may send ...
    int64_t messageSendWindowSeconds = 60;  // ... within this many seconds, over all rooms
    bool accessLog = false;                 // one line per request on standard error

    static constexpr const char* kFileName = "server.json";

    // Reads DATADIR/server.json, creating it with the defaults when missing. Throws std::runtime_error
    // with a readable message for an unreadable or invalid file.
    static ServerConfig LoadOrCreate(const std::string& dataDir);
    static ServerConfig FromJsonText(const std::string& text);
    std::string ToJsonText() const;
};

}  // namespace BrenvoServer
