#pragma once
// A chat bubble card: shows one message as the player's own (bubble 1) or the other side's (bubble 0).

#include <array>
#include <string>
#include <vector>

#include "engine/Object.h"

namespace Engine {
class Template;
class Text;
}  // namespace Engine

namespace Brenvo::Controllers {

class MessageBoxManager : public Engine::Component {
public:
    std::vector<Engine::Text*> MessageBoxText;
    std::array<Engine::Object*, 2> MessageBoxes{nullptr, nullptr};  // 0: the other side's, 1: mine

    void SetMessage(const std::string& MessageText, bool isMine);
};

// Plays a sound or a particle effect when an animation reaches one of its events.
class AniamtionEventController : public Engine::Component {
public:
    void PlaySound(const std::string& clip);
    void PlayParticle(const Engine::Template& particle);
};

}  // namespace Brenvo::Controllers
