#pragma once
// The game's sound clips: three music loops and the effects, each made by a function of its own.

#include <functional>
#include <string>
#include <vector>

#include "tools/soundgen/Synth.h"

namespace SoundGen {

struct ClipRecipe {
    std::string name;  // the clip's name; the file is NAME.wav
    bool music;        // music loops play seamlessly end to start
    std::function<Buffer()> make;
};

const std::vector<ClipRecipe>& AllClips();

}  // namespace SoundGen
