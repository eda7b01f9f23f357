#pragma once
// One entry of the list of online friends in the challenge panel: the friend's avatar and name, and a
// button that challenges the friend to a classic match.

#include <memory>
#include <string>

#include "engine/Object.h"
#include "engine/Task.h"

namespace Engine {
class Button;
class Image;
class Text;
}  // namespace Engine

namespace Brenvo::Controllers {

class OnlineCard : public Engine::Component {
public:
    static constexpr const char* SentNotice = "درخواست بازی ارسال شد لطفا صبر کنید ";
    static constexpr const char* NotSentNotice = "درخواست بازی ارسال نشد";

    Engine::Image* avatar = nullptr;
    Engine::Text* usernameText = nullptr;
    Engine::Button* btn = nullptr;

    // Finds the parts by role ("Avatar", "Username", "ChallengeBtn") on `card`.
    static OnlineCard* AttachTo(Engine::Object& card);

    // `otherId` is the friend's connection id.
    void FetchCard(const std::string& username, const std::string& avatarId, const std::string& otherId);
    // Challenges the friend with connection id `otherId` to a classic match and tells the player
    // whether the request went out. The menu's list of online friends challenges through it too.
    static Engine::Task<void> Challenge(std::string otherId);
};

}  // namespace Brenvo::Controllers
