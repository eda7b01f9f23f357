#pragma once
// The screen shakes for a moment each time the device vibrates: a fading wobble of the whole picture.

#include "engine/Math.h"

namespace Render {

class ScreenShake {
public:
    // The offset of the whole picture at `now` (unscaled seconds), in design units, given how often the
    // device has vibrated so far.
    Engine::Vector2 Update(double now, int vibrations);

private:
    int vibrations_ = -1;
    double start_ = -1e9;
};

}  // namespace Render
