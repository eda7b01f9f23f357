#pragma once
// Background music and sound effects, chosen by a GameSounds value and obeying the player's "music" and
// "efx" settings. A music request while music plays is ignored, so a screen's track keeps playing until
// StopSound.

#include <string>
#include <vector>

#include "engine/Object.h"
#include "ui/FeedbackEnums.h"

namespace Engine {
class AudioSource;
}

namespace Brenvo::Controllers {

class GameSoundController : public Engine::Component {
public:
    static GameSoundController* instance;

    std::vector<std::string> Sounds;  // clip names; a clip is found by its name
    Engine::Object* efxObj = nullptr;
    Engine::Object* musicObj = nullptr;
    Engine::AudioSource* efxHolder = nullptr;
    Engine::AudioSource* soundHolder = nullptr;

    void Awake() override;
    void OnDestroy() override;

    void PlaySpecificSound(Models::GameSounds sound);
    void StopSound();
    void PlayBtnSound();

    // Every clip the game plays: the GameSounds names and "MainButtonMenu".
    static std::vector<std::string> AllClipNames();

private:
    bool HasClip(const std::string& name) const;
};

}  // namespace Brenvo::Controllers
