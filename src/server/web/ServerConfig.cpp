/*
 * Turns JSON text into a checked settings struct and back. Loading looks in the data folder: when
 * the file is missing, the defaults are written and returned; otherwise its text goes through the
 * parser, which starts from the defaults and overrides the members present. Refused input comes
 * out as an exception, with the file's path put in front. Parser and writer each hold their own
 * list of setting names, so a name that is written must also be known to the parser, or the next
 * start refuses the file.
 */
#include "server/web/ServerConfig.h"

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "server/web/AddressRanges.h"

namespace BrenvoServer {

namespace {

using nlohmann::ordered_json;

// Reads the value as int64_t, holds it against min and max (both allowed) and only then casts it
// to the field's type. T may be a plain int, and nothing here compares the limits with T, so
// callers must pass a range that fits the field.
template <typename T>
void ReadInteger(const ordered_json& value, const char* name, T& out, int64_t min, int64_t max) {
    // Only a number written without fraction or exponent counts: 5 passes, while 5.0, "5", true
    // and null are refused.
    if (!value.is_number_integer()) throw std::runtime_error(std::string(name) + " must be an integer");
    const int64_t v = value.get<int64_t>();
    // For example, a consolePort of 70000 against 0 to 65535 ends in "consolePort must be between
    // 0 and 65535".
    if (v < min || v > max)
        throw std::runtime_error(std::string(name) + " must be between " + std::to_string(min) + " and " +
                                 std::to_string(max));
    out = static_cast<T>(v);
}

// An array of CIDR ranges, each one checked.
void ReadRanges(const ordered_json& value, const std::string& name, std::vector<std::string>& out) {
    // A single range still needs its brackets; an empty array passes and adds nothing.
    if (!value.is_array()) throw std::runtime_error(name + " must be an array of strings");
    for (const auto& range : value) {
        if (!range.is_string()) throw std::runtime_error(name + " must be an array of strings");
        // Each range is parsed in a list of its own so that the message can name the one at fault.
        // The parsed result is only a check; the text is what gets stored.
        if (!AddressRanges::Parse({range.get<std::string>()}))
            throw std::runtime_error(name + ": invalid range " + range.get<std::string>());
        // This appends, so the file's list replaces the default only because both target fields
        // start empty. A default range given in the header would be kept in front of the file's.
        out.push_back(range.get<std::string>());
    }
}

}  // namespace

ServerConfig ServerConfig::FromJsonText(const std::string& text) {
    // The last argument turns parse exceptions off: broken text gives a discarded value, which the
    // next line refuses along with valid JSON that is no object, such as "[]".
    const ordered_json doc = ordered_json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) throw std::runtime_error("not a JSON object");
    // Starts with the header's defaults, so a file need list only the settings it changes, and
    // "{}" is complete.
    ServerConfig c;
    // Upper limit for durations in seconds. 2^40 is about 1.1e12; even turned into microseconds,
    // about 1.1e18, it stays below the int64_t maximum of about 9.2e18.
    constexpr int64_t big = int64_t{1} << 40;
    // Members come in file order and the first bad one ends the load. The half-filled `c` is
    // dropped with the exception, so no caller gets a partly applied file.
    for (const auto& [name, value] : doc.items()) {
        // A new setting needs a field with a default, a branch here and a line in ToJsonText. The
        // default must lie within the branch's range, or the file written on a first start is
        // refused on the second.
        if (name == "startingCoins")
            ReadInteger(value, "startingCoins", c.startingCoins, 0, INT32_MAX);
        else if (name == "minimumClientBuild")
            ReadInteger(value, "minimumClientBuild", c.minimumClientBuild, INT32_MIN, INT32_MAX);
        else if (name == "serviceVersion") {
            // Tested first because get() on another type would throw the library's own message,
            // which does not name the setting.
            if (!value.is_string()) throw std::runtime_error("serviceVersion must be a string");
            c.serviceVersion = value.get<std::string>();
        } else if (name == "vpnAddressRanges" || name == "metricsAllowedAddresses") {
            // The field is picked by a second look at the name: whatever is not vpnAddressRanges
            // goes to metricsAllowedAddresses, so a third list needs its own case here too.
            ReadRanges(value, name,
                       name == "vpnAddressRanges" ? c.vpnAddressRanges : c.metricsAllowedAddresses);
        } else if (name == "passwordHashIterations")
            ReadInteger(value, "passwordHashIterations", c.passwordHashIterations, 1, 10000000);
        else if (name == "tokenLifetimeSeconds")
            ReadInteger(value, "tokenLifetimeSeconds", c.tokenLifetimeSeconds, 60, big);
        else if (name == "tokenRotationGraceSeconds")
            ReadInteger(value, "tokenRotationGraceSeconds", c.tokenRotationGraceSeconds, 0, big);
        else if (name == "tokenRecheckSeconds")
            ReadInteger(value, "tokenRecheckSeconds", c.tokenRecheckSeconds, 0, 3600);
        else if (name == "downloadTokenSeconds")
            ReadInteger(value, "downloadTokenSeconds", c.downloadTokenSeconds, 1, big);
        else if (name == "userNameChangePrice")
            ReadInteger(value, "userNameChangePrice", c.userNameChangePrice, 0, INT32_MAX);
        else if (name == "maxBodyBytes")
            ReadInteger(value, "maxBodyBytes", c.maxBodyBytes, 1024, int64_t{1} << 30);
        else if (name == "maxMetaKeysPerUser")
            ReadInteger(value, "maxMetaKeysPerUser", c.maxMetaKeysPerUser, 16, 100000);
        else if (name == "maxMetaValueBytes")
            ReadInteger(value, "maxMetaValueBytes", c.maxMetaValueBytes, 256, int64_t{1} << 26);
        else if (name == "searchResultLimit")
            ReadInteger(value, "searchResultLimit", c.searchResultLimit, 1, 1000);
        else if (name == "consolePort")
            ReadInteger(value, "consolePort", c.consolePort, 0, 65535);
        else if (name == "consoleSessionSeconds")
            ReadInteger(value, "consoleSessionSeconds", c.consoleSessionSeconds, 60, 30 * 24 * 3600);
        else if (name == "descriptorReserve")
            ReadInteger(value, "descriptorReserve", c.descriptorReserve, 16, 1 << 20);
        else if (name == "maxWebConnections")
            ReadInteger(value, "maxWebConnections", c.maxWebConnections, 0, 1 << 24);
        else if (name == "maxWebConnectionsPerAddress")
            ReadInteger(value, "maxWebConnectionsPerAddress", c.maxWebConnectionsPerAddress, 1, 1 << 24);
        else if (name == "maxRtcConnections")
            ReadInteger(value, "maxRtcConnections", c.maxRtcConnections, 0, 1 << 24);
        else if (name == "maxRtcConnectionsPerAddress")
            ReadInteger(value, "maxRtcConnectionsPerAddress", c.maxRtcConnectionsPerAddress, 1, 1 << 24);
        else if (name == "maxRtcHttpConnections")
            ReadInteger(value, "maxRtcHttpConnections", c.maxRtcHttpConnections, 0, 1 << 24);
        else if (name == "maxRtcHttpConnectionsPerAddress")
            ReadInteger(value, "maxRtcHttpConnectionsPerAddress", c.maxRtcHttpConnectionsPerAddress, 1,
                        1 << 24);
        else if (name == "httpHeaderTimeoutMs")
            ReadInteger(value, "httpHeaderTimeoutMs", c.httpHeaderTimeoutMs, 100, 600000);
        else if (name == "httpIdleTimeoutMs")
            ReadInteger(value, "httpIdleTimeoutMs", c.httpIdleTimeoutMs, 100, 600000);
        else if (name == "rtcMemoryBytesPerConnection")
            ReadInteger(value, "rtcMemoryBytesPerConnection", c.rtcMemoryBytesPerConnection, 256,
                        int64_t{1} << 30);
        else if (name == "rtcMemoryBytesTotal")
            ReadInteger(value, "rtcMemoryBytesTotal", c.rtcMemoryBytesTotal, 4096, int64_t{1} << 40);
        else if (name == "rtcChannelsPerConnection")
            ReadInteger(value, "rtcChannelsPerConnection", c.rtcChannelsPerConnection, 1, 1 << 20);
        else if (name == "rtcChannelAnswerBytes")
            ReadInteger(value, "rtcChannelAnswerBytes", c.rtcChannelAnswerBytes, 1024, int64_t{1} << 30);
        else if (name == "loginHashThreads")
            ReadInteger(value, "loginHashThreads", c.loginHashThreads, 1, 64);
        else if (name == "loginQueueLimit")
            ReadInteger(value, "loginQueueLimit", c.loginQueueLimit, 0, 100000);
        else if (name == "loginFreeFailuresPerAccount")
            ReadInteger(value, "loginFreeFailuresPerAccount", c.loginFreeFailuresPerAccount, 1, 1000);
        else if (name == "loginFreeFailuresPerAddress")
            ReadInteger(value, "loginFreeFailuresPerAddress", c.loginFreeFailuresPerAddress, 1, 100000);
        else if (name == "reportsPerHour")
            ReadInteger(value, "reportsPerHour", c.reportsPerHour, 1, 1000000);
        else if (name == "wordSuggestionsPerHour")
            ReadInteger(value, "wordSuggestionsPerHour", c.wordSuggestionsPerHour, 1, 1000000);
        else if (name == "missingWordReportsPerHour")
            ReadInteger(value, "missingWordReportsPerHour", c.missingWordReportsPerHour, 1, 1000000);
        else if (name == "maxMetaBytesPerUser")
            ReadInteger(value, "maxMetaBytesPerUser", c.maxMetaBytesPerUser, 4096, int64_t{1} << 30);
        else if (name == "httpBodyTimeoutMs")
            ReadInteger(value, "httpBodyTimeoutMs", c.httpBodyTimeoutMs, 100, 600000);
        else if (name == "httpMinBodyBytesPerSecond")
            ReadInteger(value, "httpMinBodyBytesPerSecond", c.httpMinBodyBytesPerSecond, 1, 1 << 30);
        else if (name == "loginFreeFailuresPerAccountAllAddresses")
            ReadInteger(value, "loginFreeFailuresPerAccountAllAddresses",
                        c.loginFreeFailuresPerAccountAllAddresses, 1, 100000);
        else if (name == "signUpsPerAddressPerHour")
            ReadInteger(value, "signUpsPerAddressPerHour", c.signUpsPerAddressPerHour, 1, 1000000);
        else if (name == "signUpsPerMinute")
            ReadInteger(value, "signUpsPerMinute", c.signUpsPerMinute, 1, 1000000);
        else if (name == "wordListTokensPerAddressPerHour")
            ReadInteger(value, "wordListTokensPerAddressPerHour", c.wordListTokensPerAddressPerHour, 1,
                        1000000);
        else if (name == "friendRequestsPerHour")
            ReadInteger(value, "friendRequestsPerHour", c.friendRequestsPerHour, 1, 1000000);
        else if (name == "chatRoomsPerHour")
            ReadInteger(value, "chatRoomsPerHour", c.chatRoomsPerHour, 1, 1000000);
        else if (name == "messageMaxChars")
            ReadInteger(value, "messageMaxChars", c.messageMaxChars, 1, 100000);
        else if (name == "messagePageSize")
            ReadInteger(value, "messagePageSize", c.messagePageSize, 1, 1000);
        else if (name == "messageSendLimit")
            ReadInteger(value, "messageSendLimit", c.messageSendLimit, 1, 1000000);
        else if (name == "messageSendWindowSeconds")
            ReadInteger(value, "messageSendWindowSeconds", c.messageSendWindowSeconds, 1, 7 * 24 * 3600);
        else if (name == "database") {
            // Only the type is checked; whether the text leads to a usable database does not show
            // here.
            if (!value.is_string()) throw std::runtime_error("database must be a string");
            c.database = value.get<std::string>();
        } else if (name == "accessLog") {
            // Needs a JSON boolean: 0, 1 and "true" are refused.
            if (!value.is_boolean()) throw std::runtime_error("accessLog must be true or false");
            c.accessLog = value.get<bool>();
        } else {
            // Names must match exactly, so "ConsolePort" ends here as well. So would an existing
            // file that still lists a setting whose branch has been renamed or removed.
            throw std::runtime_error("unknown setting \"" + name + "\"");
        }
    }
    return c;
}

std::string ServerConfig::ToJsonText() const {
    // ordered_json keeps the order of insertion, where plain json would sort by name, so the lines
    // below set the order in the file. Reading does not depend on it.
    ordered_json doc;
    doc["startingCoins"] = startingCoins;
    doc["minimumClientBuild"] = minimumClientBuild;
    doc["serviceVersion"] = serviceVersion;
    // A vector becomes a JSON array; the empty default is written as [], which ReadRanges accepts.
    doc["vpnAddressRanges"] = vpnAddressRanges;
    doc["passwordHashIterations"] = passwordHashIterations;
    // Written as the computed number: the default of 30 * 24 * 3600 appears as 2592000.
    doc["tokenLifetimeSeconds"] = tokenLifetimeSeconds;
    doc["tokenRotationGraceSeconds"] = tokenRotationGraceSeconds;
    doc["tokenRecheckSeconds"] = tokenRecheckSeconds;
    doc["downloadTokenSeconds"] = downloadTokenSeconds;
    doc["userNameChangePrice"] = userNameChangePrice;
    doc["maxBodyBytes"] = maxBodyBytes;
    doc["maxMetaKeysPerUser"] = maxMetaKeysPerUser;
    doc["maxMetaValueBytes"] = maxMetaValueBytes;
    doc["searchResultLimit"] = searchResultLimit;
    doc["messageMaxChars"] = messageMaxChars;
    doc["messagePageSize"] = messagePageSize;
    doc["messageSendLimit"] = messageSendLimit;
    doc["messageSendWindowSeconds"] = messageSendWindowSeconds;
    doc["accessLog"] = accessLog;
    doc["metricsAllowedAddresses"] = metricsAllowedAddresses;
    doc["consolePort"] = consolePort;
    doc["consoleSessionSeconds"] = consoleSessionSeconds;
    // Absent by default, so a new data folder's file stays as it always was.
    if (!database.empty()) doc["database"] = database;
    doc["descriptorReserve"] = descriptorReserve;
    // The default goes out as a plain 0, so the file does not pin a share worked out from one
    // machine's descriptor limit.
    doc["maxWebConnections"] = maxWebConnections;
    doc["maxWebConnectionsPerAddress"] = maxWebConnectionsPerAddress;
    doc["maxRtcConnections"] = maxRtcConnections;
    doc["maxRtcConnectionsPerAddress"] = maxRtcConnectionsPerAddress;
    doc["maxRtcHttpConnections"] = maxRtcHttpConnections;
    doc["maxRtcHttpConnectionsPerAddress"] = maxRtcHttpConnectionsPerAddress;
    doc["httpHeaderTimeoutMs"] = httpHeaderTimeoutMs;
    doc["httpIdleTimeoutMs"] = httpIdleTimeoutMs;
    doc["rtcMemoryBytesPerConnection"] = rtcMemoryBytesPerConnection;
    doc["rtcMemoryBytesTotal"] = rtcMemoryBytesTotal;
    doc["rtcChannelsPerConnection"] = rtcChannelsPerConnection;
    doc["rtcChannelAnswerBytes"] = rtcChannelAnswerBytes;
    doc["loginHashThreads"] = loginHashThreads;
    doc["loginQueueLimit"] = loginQueueLimit;
    doc["loginFreeFailuresPerAccount"] = loginFreeFailuresPerAccount;
    doc["loginFreeFailuresPerAddress"] = loginFreeFailuresPerAddress;
    doc["reportsPerHour"] = reportsPerHour;
    doc["wordSuggestionsPerHour"] = wordSuggestionsPerHour;
    doc["missingWordReportsPerHour"] = missingWordReportsPerHour;
    doc["maxMetaBytesPerUser"] = maxMetaBytesPerUser;
    doc["httpBodyTimeoutMs"] = httpBodyTimeoutMs;
    doc["httpMinBodyBytesPerSecond"] = httpMinBodyBytesPerSecond;
    doc["loginFreeFailuresPerAccountAllAddresses"] = loginFreeFailuresPerAccountAllAddresses;
    doc["signUpsPerAddressPerHour"] = signUpsPerAddressPerHour;
    doc["signUpsPerMinute"] = signUpsPerMinute;
    doc["wordListTokensPerAddressPerHour"] = wordListTokensPerAddressPerHour;
    doc["friendRequestsPerHour"] = friendRequestsPerHour;
    doc["chatRoomsPerHour"] = chatRoomsPerHour;
    // Two spaces of indent; dump() adds no final newline itself, and throws if a string is not
    // valid UTF-8.
    return doc.dump(2) + "\n";
}

ServerConfig ServerConfig::LoadOrCreate(const std::string& dataDir) {
    namespace fs = std::filesystem;
    const fs::path path = fs::path(dataDir) / kFileName;
    std::error_code ec;
    if (!fs::exists(path, ec)) {
        const ServerConfig defaults;
        // The text goes to a neighbour in the same folder first, so the rename stays within one
        // directory and server.json does not appear half written.
        const fs::path temp = path.string() + ".tmp";
        {
            // Truncating clears what an interrupted earlier start left behind. The data folder is
            // not created here: without it the stream fails to open and the exception below
            // follows.
            std::ofstream out(temp, std::ios::binary | std::ios::trunc);
            out << defaults.ToJsonText();
            if (!out) throw std::runtime_error("cannot write " + temp.string());
        }
        // Has to stay after the block above, whose end flushes and closes the stream; inside it,
        // text still in the buffer could be missing from the renamed file.
        fs::rename(temp, path, ec);
        if (ec) throw std::runtime_error("cannot write " + path.string() + ": " + ec.message());
        return defaults;
    }
    // An existing file is only read: settings it lacks take their defaults in memory and are not
    // added on disk.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::stringstream text;
    // An empty file gives empty text, which is refused as "not a JSON object" rather than replaced
    // with the defaults.
    text << in.rdbuf();
    try {
        return FromJsonText(text.str());
    } catch (const std::exception& e) {
        // The parser does not know where its text came from, so the path is added here, as in
        // "data/server.json: accessLog must be true or false".
        throw std::runtime_error(path.string() + ": " + e.what());
    }
}

}  // namespace BrenvoServer
