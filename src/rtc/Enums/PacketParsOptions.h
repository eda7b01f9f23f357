#pragma once

#include <cstdint>

namespace BrenvoRtc::Enums {

// Whether a packet's text form ends with the stream terminator "<eof>".
enum class PacketParsOptions : int32_t {
    WithEof = 0,
    WithOutEof = 1,
};

}  // namespace BrenvoRtc::Enums
