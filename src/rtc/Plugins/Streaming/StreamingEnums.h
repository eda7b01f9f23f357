/*
 * These values travel in the datagrams as digits, so renumbering one breaks peers that use the old
 * numbers; stream and division must fit one digit, and keys two.
 */
#pragma once

#include <cstdint>

namespace BrenvoRtc::Streaming {

enum class StreamType : int32_t { Transform = 0, Rigidbody = 1 };
enum class DivisionType : int32_t { TwoDivision = 0, ThreeDivision = 1 };

// The keys of a datagram's entries.
enum class DataType : int32_t {
    Position = 1,
    Rotation = 2,
    Scale = 3,
    Velocity = 4,
    Mass = 5,
    AngularDrag = 6,
    LockRotationX = 7,
    LockRotationY = 8,
    LockRotationZ = 9,
    LockPositionX = 10,
    LockPositionY = 11,
    LockPositionZ = 12,
    TimeStamp = 13,
    IsKinematic = 14,
    Drag = 15,
    GravityScale = 16,
};

}  // namespace BrenvoRtc::Streaming
