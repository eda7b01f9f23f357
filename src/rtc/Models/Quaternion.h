#pragma once
// A rotation as the object-streaming datagrams carry it (the engine's own objects rotate in the plane only).

namespace BrenvoRTC::Models {

struct Quaternion {
    float x = 0, y = 0, z = 0, w = 1;
    bool operator==(const Quaternion&) const = default;
};

}  // namespace BrenvoRTC::Models
