#pragma once
// The web service's settings: "server.json" in the data folder, written with the defaults when it is
// missing. Unknown members and values of the wrong type are refused, so a typo does not pass silently.

#include <cstdint>
#include <string>
#include <vector>

namespace BrenvoServer {

struct ServerConfig {
    int64_t startingCoins = 1000;               // balance of a new account
    int64_t minimumClientBuild = 1;             // builds below this are told to update
    std::string serviceVersion = "0.1.0";       // answered by the version path
    std::vector<std::string> vpnAddressRanges;  // CIDR ranges, e.g. "10.8.0.0/16", "fd00::/8"
    int passwordHashIterations = 310000;        // PBKDF2-HMAC-SHA256 rounds for new password hashes
    int64_t tokenLifetimeSeconds = 30 * 24 * 3600;
    int64_t tokenRotationGraceSeconds = 300;
    int64_t tokenRecheckSeconds = 60;  // a token remembered for the realtime server's checks is read again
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
    // Who besides loopback callers may read /health and /metrics (CIDR ranges, e.g. "10.0.0.0/8").
    std::vector<std::string> metricsAllowedAddresses;
    // The operator console's port, on the server's host address (0: a free one).
    int consolePort = 8090;
    int64_t consoleSessionSeconds = 8 * 3600;  // a console login lasts this long
    // Where the accounts live: "" is brenvo.db in the data folder; else a SQLite file (relative to the
    // data folder) or a PostgreSQL connection string (postgresql://..., postgres://... or key=value).
    std::string database;

    // Connections. A total of 0 takes a share of the process's descriptor limit less the reserve.
    int descriptorReserve = 256;  // kept free for the database, the UDP socket and accepting
    int64_t maxWebConnections = 0;
    int64_t maxWebConnectionsPerAddress = 128;
    int64_t maxRtcConnections = 0;  // the realtime packet stream
    int64_t maxRtcConnectionsPerAddress = 256;
    int64_t maxRtcHttpConnections = 0;  // the realtime HTTP side
    int64_t maxRtcHttpConnectionsPerAddress = 128;
    // A request's headers must be in within this of the accept (and a later request's within the idle
    // time plus this of the answer before it).
    int httpHeaderTimeoutMs = 5000;
    int httpIdleTimeoutMs = 10000;  // an idle keep-alive connection is closed after this
    int httpBodyTimeoutMs = 30000;  // a request body must be in within this of its headers ...
    // ... and come at this many bytes a second at least, after the header time of grace.
    int httpMinBodyBytesPerSecond = 1024;
    int64_t rtcMemoryBytesPerConnection = 8 << 10;  // realtime client memory: keys plus values' JSON text
    int64_t rtcMemoryBytesTotal = 64 << 20;
    int64_t rtcChannelsPerConnection = 64;    // channels one realtime connection may be in at once
    int64_t rtcChannelAnswerBytes = 1 << 20;  // the largest getChannelMembers answer

    // Logins: password hashing runs on a pool of its own; failed logins slow further tries.
    int loginHashThreads = 2;
    int loginQueueLimit = 32;  // logins waiting beyond the running ones; more get 503
    // Failed logins free for one account from one address: the 5th starts a wait of 15 s, each further
    // one doubles it up to 15 min.
    int loginFreeFailuresPerAccount = 5;
    int loginFreeFailuresPerAddress = 20;  // for one address, over all accounts
    // For one account over all addresses; this wait does not hold a device that logged in to the account
    // from the same address before.
    int loginFreeFailuresPerAccountAllAddresses = 20;

    // Sign-ups: per address per hour, and over all addresses per minute.
    int signUpsPerAddressPerHour = 20;
    int signUpsPerMinute = 120;
    int wordListTokensPerAddressPerHour = 60;  // word-list download tokens, asked without an account

    // What one account may send per hour, and store.
    int reportsPerHour = 20;
    int wordSuggestionsPerHour = 60;
    int missingWordReportsPerHour = 120;
    int friendRequestsPerHour = 100;
    int chatRoomsPerHour = 30;
    int64_t maxMetaBytesPerUser = 1 << 20;  // keys plus values, which also bounds Info?includeMeta=true

    static constexpr const char* kFileName = "server.json";

    // Reads DATADIR/server.json, creating it with the defaults when missing. Throws std::runtime_error
    // with a readable message for an unreadable or invalid file.
    static ServerConfig LoadOrCreate(const std::string& dataDir);
    static ServerConfig FromJsonText(const std::string& text);
    std::string ToJsonText() const;
};

}  // namespace BrenvoServer
