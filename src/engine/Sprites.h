#pragma once
// The sprite catalogue: picture name to file and native size, read from assets/sprites/sprites.json.
// Game code refers to pictures by name; a missing catalogue or name gives a size of zero.

#include <string>
#include <vector>

namespace Engine {

struct SpriteInfo {
    std::string name;
    std::string file;  // relative to the assets folder
    int width = 0;
    int height = 0;
};

class Sprites {
public:
    static const SpriteInfo* Find(const std::string& name);
    static std::vector<std::string> Names();
    static void Reload();
};

}  // namespace Engine
