#pragma once
// The path each demo client moves its object along: a circle of radius 3 units, once every 4 seconds of
// server time, with a starting angle taken from the client's connection id. Any client can tell where
// another client's object is at a given server time, which is how the demo measures a copy's error.

#include <cmath>
#include <cstdint>
#include <string_view>

#include "engine/Math.h"

namespace StreamDemo {

struct DemoPath {
    static constexpr double Radius = 3;
    static constexpr double PeriodSeconds = 4;
    static constexpr double Pi = 3.14159265358979323846;

    static double Phase(std::string_view connectionId) {
        unsigned sum = 0;
        for (const char c : connectionId) sum = sum * 31 + static_cast<unsigned char>(c);
        return (sum % 360) * Pi / 180;
    }
    // The angle at `serverSeconds` (Unix time); the period is taken out first so that the large time keeps
    // its precision.
    static double Angle(std::string_view connectionId, double serverSeconds) {
        return 2 * Pi * std::fmod(serverSeconds, PeriodSeconds) / PeriodSeconds + Phase(connectionId);
    }
    // Depth goes up and down twice a turn, so 3D streams have something to carry.
    static Engine::Vector3 At(std::string_view connectionId, double serverSeconds) {
        const double a = Angle(connectionId, serverSeconds);
        return {static_cast<float>(Radius * std::cos(a)), static_cast<float>(Radius * std::sin(a)),
                static_cast<float>(0.5 * std::sin(2 * a))};
    }
    // The heading in degrees, for the object's plane rotation.
    static float Heading(std::string_view connectionId, double serverSeconds) {
        return static_cast<float>(std::fmod(Angle(connectionId, serverSeconds) * 180 / Pi + 90, 360));
    }
};

}  // namespace StreamDemo
