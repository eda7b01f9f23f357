#pragma once
// The duel screen's player banner: both players' avatars and names, the opponent's account id, and the
// emote display that shows a sticker in place of an avatar for a few seconds.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/Object.h"
#include "profile/AllStickerData.h"

namespace Engine {
class Image;
class Text;
}  // namespace Engine

namespace Brenvo::Controllers {

class ProfileController : public Engine::Component {
public:
    static ProfileController* instance;

    std::vector<Engine::Image*> meAvatar;
    std::vector<Engine::Text*> meUsername;
    std::vector<Engine::Image*> otherAvatar;
    std::vector<Engine::Text*> otherUsername;
    Models::AllStickerData allStickerData;
    int64_t Id = 0;  // the opponent's account id; 0 against the computer
    std::string meAvatarTmp;
    std::string otherAvatarTmp;

    void Awake() override;
    void OnDestroy() override;

    // `avatar` is a picture name (AvatarManager::ReturnAvatar). `rank` is not shown.
    void FetchMeProfile(const std::string& username, const std::string& rank, const std::string& avatar);
    void FetchOtherProfile(const std::string& username, const std::string& rank, const std::string& avatar,
                           std::optional<int64_t> id);
    void FetchEmoteIcon(bool isMe, const std::string& emoteAvatarName);
};

}  // namespace Brenvo::Controllers
