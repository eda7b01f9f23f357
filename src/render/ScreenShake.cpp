/*
 * Turns a rise in the vibration count into an offset that swings on both axes and fades out within
 * 0.4 seconds.
 */
#include "render/ScreenShake.h"

#include <cmath>

namespace Render {
namespace {

constexpr double kShakeSeconds = 0.4;
constexpr float kShakeAmplitude = 18;  // design units

}  // namespace

Engine::Vector2 ScreenShake::Update(double now, int vibrations) {
    // The first call only stores the count, so earlier vibrations cause no shake. A rise during a
    // shake restarts it.
    if (vibrations_ >= 0 && vibrations > vibrations_) start_ = now;
    vibrations_ = vibrations;
    const double p = (now - start_) / kShakeSeconds;
    if (p < 0 || p >= 1) return {0, 0};
    const float amplitude = kShakeAmplitude * static_cast<float>(1 - p);
    return {amplitude * static_cast<float>(std::sin(p * 2 * M_PI * 5)),
            amplitude * 0.5f * static_cast<float>(std::cos(p * 2 * M_PI * 4))};
}

}  // namespace Render
