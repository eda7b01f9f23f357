#pragma once
// One object-streaming datagram: the sender's 5-character connection id, the 5-character channel, the
// 2-digit object id, the division and stream type digits, then "/"-separated entries of a 2-digit key and
// a value. Vectors and quaternions are comma-joined numbers; a number is "0", a whole number, or one with
// exactly three decimals and "." as the point.

#include <any>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rtc/Plugins/Streaming/StreamingEnums.h"

namespace BrenvoRtc::Streaming {

struct ObserverPacket {
    std::string ObserverId;
    std::string ChannelId;
    uint8_t ObjectId = 0;
    Streaming::DivisionType DivisionType = Streaming::DivisionType::TwoDivision;
    Streaming::StreamType StreamType = Streaming::StreamType::Transform;
    // In insertion order. Values: Engine::Vector2/Vector3, BrenvoRTC::Models::Quaternion, bool, int64_t
    // (TimeStamp), std::string (the number text of Mass, AngularDrag, Drag, GravityScale); empty when the
    // entry's text gave no value.
    std::vector<std::pair<DataType, std::any>> Payload;

    // Throws std::invalid_argument for a datagram too short or with a malformed header.
    static ObserverPacket Parse(std::span<const uint8_t> bytes);
    static ObserverPacket Parse(std::string_view text);
    std::string ToString() const;
    // The entry's value, or an empty value when there is no such entry.
    std::any GetPayloadValue(DataType type) const;

    static std::string FormatNumber(float value);
};

}  // namespace BrenvoRtc::Streaming
