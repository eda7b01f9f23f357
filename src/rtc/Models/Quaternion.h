#pragma once
// A rotation as the object-streaming datagrams carry it: the engine's quaternion (x, y, z, w).

#include "engine/Quaternion.h"

namespace BrenvoRTC::Models {

using Quaternion = Engine::Quaternion;

}  // namespace BrenvoRTC::Models
