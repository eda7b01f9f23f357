#pragma once
// Issue values that the realtime stream itself uses. Every other value belongs to the application.

#include <cstdint>

namespace BrenvoRtc::Enums {

enum class Issues : int32_t {
    Authentication = 1,
    MyId = 2,
    NewSubscriber = 3,
    SubscriberLeaveChannel = 4,
};

}  // namespace BrenvoRtc::Enums
