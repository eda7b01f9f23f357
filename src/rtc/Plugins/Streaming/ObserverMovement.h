#pragma once
// Moves a remote copy from the datagrams of the client it stands for.
//
// Transform datagrams place the copy's transform (position, rotation, scale) as received. Rigid-body
// datagrams move the copy's body: a velocity blend towards the received velocity over the blend time (one
// tick of the observer), and the position and rotation set only when they are 0.5 units or 5 degrees or
// more away, so small differences are left to the blend. A 3D datagram also carries the body's mass, drag,
// angular drag and a single frozen axis, which the copy takes over.

#include <string>

#include "engine/Math.h"
#include "engine/Object.h"

namespace BrenvoRtc::Streaming {

struct ObserverPacket;

class ObserverMovement : public Engine::Component {
public:
    static constexpr float SnapDistance = 0.5f;
    static constexpr float SnapDegrees = 5.0f;

    // Puts a movement on `copy`. With `needsBody` (a rigid-body stream) the copy must have a Rigidbody or a
    // Rigidbody2D; otherwise this throws NullReferenceError "cant find Rigidbody on " and the copy's name.
    static ObserverMovement* AttachTo(Engine::Object& copy, bool needsBody);

    // Applies one received datagram; `blendTime` is the sender's refresh time in seconds.
    void Follow(const ObserverPacket& packet, float blendTime);

    void FixedUpdate() override;

    bool blending() const { return _lerpRig2dVel || _lerpRig3dVel; }

private:
    void FollowTransform(const ObserverPacket& packet);
    void FollowBody2D(const ObserverPacket& packet, float blendTime);
    void FollowBody3D(const ObserverPacket& packet, float blendTime);

    bool _lerpRig2dVel = false;
    Engine::Vector2 _lerpRig2dDestVel;
    float _lerpRig2dTimeVel = 0;
    float _lerpRig2dElapsedTimeVel = 0;
    // The same blend for a 3D body.
    bool _lerpRig3dVel = false;
    Engine::Vector3 _lerpRig3dDestVel;
    float _lerpRig3dTimeVel = 0;
    float _lerpRig3dElapsedTimeVel = 0;
};

}  // namespace BrenvoRtc::Streaming
