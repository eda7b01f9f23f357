#pragma once
// One packet of the realtime stream. Its wire form is compact JSON with the members "Id", "Channel",
// "Issue", "Content" in that order; on the stream each packet is followed by "<eof>".

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rtc/Enums/Issues.h"
#include "rtc/Enums/PacketParsOptions.h"
#include "rtc/Models/JsonValue.h"

namespace BrenvoRTC::Models {

class PacketModel {
public:
    static constexpr const char* ServerId = "server";

    std::optional<std::string> Id;  // "server", or the connection id of the client that caused the packet
    std::optional<std::string> Channel;  // null when the packet belongs to no channel
    int32_t Issue = 0;
    JsonValue Content;

    PacketModel() = default;
    // The id is stored in lower case.
    PacketModel(std::string_view id, int32_t issue, JsonValue content);
    PacketModel(std::string_view id, int32_t issue, JsonValue content, std::optional<std::string> channel);
    PacketModel(std::string_view id, BrenvoRtc::Enums::Issues issue, JsonValue content);
    PacketModel(std::string_view id, BrenvoRtc::Enums::Issues issue, JsonValue content,
                std::optional<std::string> channel);

    BrenvoRtc::Enums::Issues IssueAsEnum() const { return static_cast<BrenvoRtc::Enums::Issues>(Issue); }

    // Parses one packet's JSON text (no terminator). Member names match without regard to case, unknown
    // members are ignored, absent ones keep their defaults. Nothing for the text "null"; throws
    // BrenvoRtc::ConversionError for text that is not JSON of an object.
    static std::optional<PacketModel> CreatePacketModel(std::string_view text);
    static std::optional<PacketModel> FromBytes(std::span<const uint8_t> bytes);

    std::string ToString(
        BrenvoRtc::Enums::PacketParsOptions option = BrenvoRtc::Enums::PacketParsOptions::WithOutEof) const;
    std::vector<uint8_t> ToBytes() const;  // without terminator

    bool operator==(const PacketModel& other) const = default;
};

}  // namespace BrenvoRTC::Models
