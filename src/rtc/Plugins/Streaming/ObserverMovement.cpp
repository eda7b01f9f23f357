/*
 * Turns received packets into motion of a remote copy. Follow picks a path by stream type and
 * division: the transform path writes its values at once, while the body paths store a target
 * velocity, a blend time and a zeroed clock. FixedUpdate then works through that stored blend one
 * physics step at a time, so the velocity keeps moving between datagrams. Values are read by exact
 * type, and an entry that is missing or of another type leaves the copy's present value alone.
 */
#include "rtc/Plugins/Streaming/ObserverMovement.h"

#include <any>
#include <charconv>
#include <cmath>
#include <optional>

#include "engine/Quaternion.h"
#include "engine/RectTransform.h"
#include "engine/Rigidbody.h"
#include "engine/Rigidbody2D.h"
#include "engine/Runtime.h"
#include "engine/VectorMath.h"
#include "rtc/Errors.h"
#include "rtc/Plugins/Streaming/ObserverPacket.h"

namespace BrenvoRtc::Streaming {

namespace {

// The cast goes through a pointer, so a value of another type gives nullopt instead of throwing.
// An absent entry comes back as an empty any and ends the same way.
template <typename T>
std::optional<T> ValueOf(const ObserverPacket& packet, DataType type) {
    const std::any value = packet.GetPayloadValue(type);
    if (const T* v = std::any_cast<T>(&value)) return *v;
    return std::nullopt;
}

// Parse keeps mass and drag as number text, so they need this second conversion. The whole text
// must be a number: "12.500" gives 12.5, while an empty text or trailing characters give nullopt.
std::optional<float> NumberOf(const ObserverPacket& packet, DataType type) {
    const auto text = ValueOf<std::string>(packet, type);
    if (!text) return std::nullopt;
    float value = 0;
    const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (ec != std::errc() || end != text->data() + text->size()) return std::nullopt;
    return value;
}

// The difference of two plane angles in degrees, in [0, 180].
float PlaneAngleBetween(float a, float b) {
    // Takes the short way round and ignores full turns: 350 and 10 differ by 340, which becomes
    // 20, and 725 against 5 leaves 0.
    const float d = std::fmod(std::fabs(a - b), 360.0f);
    return d > 180 ? 360 - d : d;
}

// One physics step of a velocity blend: the velocity moves from where it is towards the target by the
// share of the blend time that has passed. False once the blend time has run.
template <typename V>
bool BlendStep(V& velocity, const V& target, float time, float& elapsed, float step) {
    // Testing before dividing also covers a blend time of 0, which ends here without a division.
    // With a time of 0.05 and a step of 0.02 the shares are 0.4, 0.8 and 1.2, and the fourth call
    // returns false. Each share applies to the velocity as it stands: from 0 towards 10 the first
    // step gives 4 and the second 8.8.
    if (elapsed >= time) return false;
    elapsed += step;
    velocity = Engine::Lerp(velocity, target, elapsed / time);
    return true;
}

// Without a current runtime the step falls back to 0.02 seconds, so a blend can still advance.
float FixedStep() {
    const Engine::Runtime* runtime = Engine::Runtime::TryCurrent();
    return runtime ? runtime->fixedDeltaTime : 0.02f;
}

}  // namespace

ObserverMovement* ObserverMovement::AttachTo(Engine::Object& copy, bool needsBody) {
    // Checked before the component is added, so a copy that fails is left without a movement.
    // Either kind of body passes, whatever the division of the stream.
    if (needsBody && !copy.GetComponent<Engine::Rigidbody>() && !copy.GetComponent<Engine::Rigidbody2D>())
        throw NullReferenceError("cant find Rigidbody on " + copy.name());
    return copy.AddComponent<ObserverMovement>();
}

void ObserverMovement::Follow(const ObserverPacket& packet, float blendTime) {
    if (packet.StreamType == StreamType::Transform) return FollowTransform(packet);
    if (packet.DivisionType == DivisionType::TwoDivision) return FollowBody2D(packet, blendTime);
    FollowBody3D(packet, blendTime);
}

void ObserverMovement::FollowTransform(const ObserverPacket& packet) {
    // An entry holds a Vector2 or a Vector3, never both, so at most one line of each pair acts.
    // Two numbers move the anchored position, three the local position.
    Engine::RectTransform& rect = *rectTransform();
    if (const auto p = ValueOf<Engine::Vector2>(packet, DataType::Position)) rect.SetAnchoredPosition(*p);
    if (const auto p = ValueOf<Engine::Vector3>(packet, DataType::Position)) rect.SetLocalPosition(*p);
    if (const auto q = ValueOf<Engine::Quaternion>(packet, DataType::Rotation)) rect.SetLocalRotation(*q);
    // A two-part scale says nothing about depth, so the copy keeps its own z.
    if (const auto s = ValueOf<Engine::Vector2>(packet, DataType::Scale))
        rect.localScale = {s->x, s->y, rect.localScale.z};
    if (const auto s = ValueOf<Engine::Vector3>(packet, DataType::Scale)) rect.localScale = *s;
}

void ObserverMovement::FollowBody2D(const ObserverPacket& packet, float blendTime) {
    auto* body = gameObject()->GetComponent<Engine::Rigidbody2D>();
    if (!body) return;
    // A new velocity restarts the clock and blends from whatever the body has reached by then. A
    // datagram without one lets a running blend go on.
    if (const auto v = ValueOf<Engine::Vector2>(packet, DataType::Velocity)) {
        _lerpRig2dDestVel = *v;
        _lerpRig2dTimeVel = blendTime;
        _lerpRig2dElapsedTimeVel = 0;
        _lerpRig2dVel = true;
    }
    // The limit itself counts as far: a body at x 2.0 stays put for 2.4 but is moved for 2.5, with
    // y equal.
    if (const auto p = ValueOf<Engine::Vector2>(packet, DataType::Position))
        if (Engine::Distance(*p, body->position()) >= SnapDistance) body->SetPosition(*p);
    if (const auto q = ValueOf<Engine::Quaternion>(packet, DataType::Rotation)) {
        const float angle = q->EulerAngles().z;
        if (PlaneAngleBetween(angle, body->rotation()) >= SnapDegrees) body->SetRotation(angle);
    }
}

void ObserverMovement::FollowBody3D(const ObserverPacket& packet, float blendTime) {
    auto* body = gameObject()->GetComponent<Engine::Rigidbody>();
    if (!body) return;
    if (const auto m = NumberOf(packet, DataType::Mass)) body->mass = *m;
    if (const auto d = NumberOf(packet, DataType::Drag)) body->drag = *d;
    if (const auto d = NumberOf(packet, DataType::AngularDrag)) body->angularDrag = *d;
    using C = Engine::RigidbodyConstraints;
    const std::pair<DataType, C> locks[] = {
        {DataType::LockPositionX, C::FreezePositionX}, {DataType::LockPositionY, C::FreezePositionY},
        {DataType::LockPositionZ, C::FreezePositionZ}, {DataType::LockRotationX, C::FreezeRotationX},
        {DataType::LockRotationY, C::FreezeRotationY}, {DataType::LockRotationZ, C::FreezeRotationZ},
    };
    for (const auto& [key, freeze] : locks)
        if (ValueOf<bool>(packet, key).value_or(false)) body->constraints = freeze;
    if (const auto s = ValueOf<Engine::Vector3>(packet, DataType::Scale)) rectTransform()->localScale = *s;

    if (const auto v = ValueOf<Engine::Vector3>(packet, DataType::Velocity)) {
        _lerpRig3dDestVel = *v;
        _lerpRig3dTimeVel = blendTime;
        _lerpRig3dElapsedTimeVel = 0;
        _lerpRig3dVel = true;
    }
    if (const auto p = ValueOf<Engine::Vector3>(packet, DataType::Position))
        if (Engine::Distance(*p, body->position()) >= SnapDistance) body->SetPosition(*p);
    if (const auto q = ValueOf<Engine::Quaternion>(packet, DataType::Rotation))
        if (Engine::Angle(*q, body->rotation()) >= SnapDegrees) body->SetRotation(*q);
}

void ObserverMovement::FixedUpdate() {
    const float step = FixedStep();
    if (_lerpRig2dVel) {
        auto* body = gameObject()->GetComponent<Engine::Rigidbody2D>();
        // The flag drops when the body is gone or the time has run, and from then on the velocity
        // is left to the physics until the next datagram. The && keeps BlendStep from touching a
        // missing body.
        _lerpRig2dVel = body && BlendStep(body->velocity, _lerpRig2dDestVel, _lerpRig2dTimeVel,
                                          _lerpRig2dElapsedTimeVel, step);
    }
    if (_lerpRig3dVel) {
        auto* body = gameObject()->GetComponent<Engine::Rigidbody>();
        _lerpRig3dVel = body && BlendStep(body->velocity, _lerpRig3dDestVel, _lerpRig3dTimeVel,
                                          _lerpRig3dElapsedTimeVel, step);
    }
}

}  // namespace BrenvoRtc::Streaming
