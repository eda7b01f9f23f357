#pragma once
// Turns an avatar key (the value of a player's Avatar field) into a picture.

#include <string>
#include <vector>

#include "engine/Object.h"

namespace Brenvo::Controllers {

struct AvatarInfo {
    std::string Sprite;  // picture name in the sprite catalogue
    std::string Name;    // the avatar key
};

class AvatarManager : public Engine::Component {
public:
    static AvatarManager* Instance;

    std::vector<AvatarInfo> Avatars;

    void Awake() override;
    void OnDestroy() override;

    // "Male", "Man" and "Men" mean "0"; "Woman" and "Female" mean "1". The picture of the first entry
    // with that key, or "" when the catalogue has none.
    std::string ReturnAvatar(const std::string& name) const;
    // The avatar key a name stands for: the aliases above mapped, every other name itself.
    static std::string KeyOf(const std::string& name);

    // The shipped avatars: "0" and "1" (the two default faces) and every sprite named "avatar..." under
    // its own name.
    static std::vector<AvatarInfo> DefaultAvatars();
};

}  // namespace Brenvo::Controllers
