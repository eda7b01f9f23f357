#pragma once
// Rotations in space as unit quaternions, and their reading as angles in degrees.
//
// Euler angles (x, y, z) mean: rotate about z, then about x, then about y (q = Ry * Rx * Rz), so an object
// that only turns in the plane has x = y = 0 and z its plane angle.

#include <cmath>

#include "engine/Math.h"

namespace Engine {

struct Quaternion {
    float x = 0, y = 0, z = 0, w = 1;
    bool operator==(const Quaternion&) const = default;

    static Quaternion Identity() { return {}; }
    // `radians` about the unit vector `axis`.
    static Quaternion AngleAxis(float radians, Vector3 axis);
    static Quaternion Euler(float xDegrees, float yDegrees, float zDegrees);
    // Degrees, each in (-180, 180].
    Vector3 EulerAngles() const;
    Quaternion Normalized() const;
};

constexpr double kDegreesPerRadian = 57.295779513082320876798;

inline Quaternion operator*(const Quaternion& a, const Quaternion& b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

inline Quaternion Quaternion::AngleAxis(float radians, Vector3 axis) {
    const double half = radians / 2.0;
    const float s = static_cast<float>(std::sin(half));
    return {axis.x * s, axis.y * s, axis.z * s, static_cast<float>(std::cos(half))};
}

inline Quaternion Quaternion::Euler(float xDegrees, float yDegrees, float zDegrees) {
    const float toRadians = static_cast<float>(1.0 / kDegreesPerRadian);
    return AngleAxis(yDegrees * toRadians, {0, 1, 0}) * AngleAxis(xDegrees * toRadians, {1, 0, 0}) *
           AngleAxis(zDegrees * toRadians, {0, 0, 1});
}

inline Quaternion Quaternion::Normalized() const {
    const float n = std::sqrt(x * x + y * y + z * z + w * w);
    if (n == 0) return {};
    return {x / n, y / n, z / n, w / n};
}

inline Vector3 Quaternion::EulerAngles() const {
    const Quaternion q = Normalized();
    // The entries of the rotation matrix of Ry * Rx * Rz that give back the three angles.
    const double m02 = 2.0 * (q.x * q.z + q.w * q.y), m22 = 1.0 - 2.0 * (q.x * q.x + q.y * q.y);
    const double m12 = 2.0 * (q.y * q.z - q.w * q.x);
    const double m10 = 2.0 * (q.x * q.y + q.w * q.z), m11 = 1.0 - 2.0 * (q.x * q.x + q.z * q.z);
    const double sinX = -m12 > 1 ? 1 : (-m12 < -1 ? -1 : -m12);
    return {static_cast<float>(std::asin(sinX) * kDegreesPerRadian),
            static_cast<float>(std::atan2(m02, m22) * kDegreesPerRadian),
            static_cast<float>(std::atan2(m10, m11) * kDegreesPerRadian)};
}

// The angle in degrees of the smallest rotation that takes `a` to `b`.
inline float Angle(const Quaternion& a, const Quaternion& b) {
    const Quaternion p = a.Normalized(), q = b.Normalized();
    const double dot = std::fabs(p.x * q.x + p.y * q.y + p.z * q.z + p.w * q.w);
    return static_cast<float>(2.0 * std::acos(dot > 1 ? 1.0 : dot) * kDegreesPerRadian);
}

}  // namespace Engine
