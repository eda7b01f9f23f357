#pragma once

#include <cstdint>

namespace BrenvoRtc::Enums {

// Transport kinds; only Tcp has a transport.
enum class RtcConnectionTypes : int32_t {
    Tcp = 0,
    Udp = 1,
    Websocket = 2,
};

}  // namespace BrenvoRtc::Enums
