#pragma once
// Unboxing of the values that the object-streaming datagrams carry.

#include <any>
#include <cstdint>

#include "engine/Math.h"
#include "rtc/Models/Quaternion.h"

namespace BrenvoRtc::Extensions {

struct ObjectExtensions {
    // Each throws std::bad_any_cast when the value holds another type.
    static Engine::Vector3 ToVector3(const std::any& value);
    static Engine::Vector2 ToVector2(const std::any& value);
    static BrenvoRTC::Models::Quaternion ToQuaternion(const std::any& value);
    static int64_t ToLong(const std::any& value);
};

}  // namespace BrenvoRtc::Extensions
