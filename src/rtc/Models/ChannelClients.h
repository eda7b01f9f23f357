#pragma once
// The members of a channel, as the server's HTTP side lists them.

#include <map>
#include <string>
#include <vector>

#include "rtc/Enums/ApiResponseCode.h"
#include "rtc/Models/JsonValue.h"

namespace BrenvoRTC::Models {

struct ChannelClient {
    std::string Id;                           // a connection id
    std::map<std::string, JsonValue> Memory;  // that client's memory

    // Reads a list of {"Id": …, "Memory": {…}} (names matched without regard to case); null reads as an
    // empty list. Throws BrenvoRtc::ConversionError for anything else.
    static std::vector<ChannelClient> ListFromJson(const JsonValue& body);
};

struct ChannelClients {
    BrenvoRtc::Enums::ApiResponseCode Code = BrenvoRtc::Enums::ApiResponseCode::Failed;
    std::vector<ChannelClient> Clients;
};

}  // namespace BrenvoRTC::Models
