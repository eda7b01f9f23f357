#include "profile/AvatarManager.h"

#include "engine/Sprites.h"

namespace Brenvo::Controllers {

AvatarManager* AvatarManager::Instance = nullptr;

void AvatarManager::Awake() { Instance = this; }

void AvatarManager::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}

std::string AvatarManager::KeyOf(const std::string& name) {
    if (name == "Male" || name == "Man" || name == "Men") return "0";
    if (name == "Woman" || name == "Female") return "1";
    return name;
}

std::string AvatarManager::ReturnAvatar(const std::string& name) const {
    const std::string key = KeyOf(name);
    for (const AvatarInfo& a : Avatars)
        if (a.Name == key) return a.Sprite;
    return "";
}

std::vector<AvatarInfo> AvatarManager::DefaultAvatars() {
    std::vector<AvatarInfo> avatars{{"avatar0", "0"}, {"avatar1", "1"}};
    // Bought avatars and the chapters' faces (each chapter's opponent, and the avatar it grants) are
    // known by their picture names.
    for (const std::string& sprite : Engine::Sprites::Names())
        if (sprite.rfind("avatar", 0) == 0 || sprite.rfind("chapter_", 0) == 0)
            avatars.push_back({sprite, sprite});
    return avatars;
}

}  // namespace Brenvo::Controllers
