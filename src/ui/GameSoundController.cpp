/*
 * Plays the game's clips through two audio sources, one for music and one for effects. Awake
 * publishes the controller as the shared instance and finds or adds the sources, so it has to run
 * before a sound can be heard. A request then passes from the enumeration value to a clip name, to
 * the clip list, to the stored setting and finally to the source.
 */
#include "ui/GameSoundController.h"

#include <algorithm>

#include "engine/Audio.h"
#include "engine/Prefs.h"

namespace Brenvo::Controllers {

GameSoundController* GameSoundController::instance = nullptr;

namespace {

// Reuses the source already on the object and adds one only when there is none. A null object
// gives null, which the play methods check for.
Engine::AudioSource* SourceOn(Engine::Object* object) {
    if (!object) return nullptr;
    if (auto* s = object->GetComponent<Engine::AudioSource>()) return s;
    return object->AddComponent<Engine::AudioSource>();
}

// A setting that was never stored, or that does not read as a boolean, counts as off.
bool SettingOn(const std::string& key) {
    const auto stored = Engine::Prefs::TryGetString(key);
    return stored && ParseBool(*stored).value_or(false);
}

}  // namespace

void GameSoundController::Awake() {
    instance = this;
    efxHolder = SourceOn(efxObj);
    soundHolder = SourceOn(musicObj);
    if (efxHolder) efxHolder->volume = 0.2f;
    if (soundHolder) {
        soundHolder->volume = 0.15f;
        soundHolder->loop = true;
    }
}

void GameSoundController::OnDestroy() {
    // Clears the pointer only if it is still this controller, so that one which has since taken
    // over in its own Awake stays reachable.
    if (instance == this) instance = nullptr;
}

bool GameSoundController::HasClip(const std::string& name) const {
    return !name.empty() && std::find(Sounds.begin(), Sounds.end(), name) != Sounds.end();
}

void GameSoundController::PlaySpecificSound(Models::GameSounds sound) {
    const std::string name = Models::GameSoundsName(sound);
    if (!HasClip(name)) return;
    if (Models::IsMusic(sound)) {
        // The setting is read on each request, so a changed switch applies to the next sound
        // without telling this controller.
        if (!soundHolder || !SettingOn("music") || soundHolder->isPlaying()) return;
        soundHolder->clip = name;
        soundHolder->Play();
    } else {
        if (!efxHolder || !SettingOn("efx")) return;
        efxHolder->clip = name;
        // Replaces the 0.2 set in Awake from the first effect onwards.
        efxHolder->volume = 0.3f;
        efxHolder->Play();
    }
}

void GameSoundController::StopSound() {
    if (soundHolder) soundHolder->Stop();
}

void GameSoundController::PlayBtnSound() {
    if (!soundHolder || !HasClip("MainButtonMenu")) return;
    soundHolder->clip = "MainButtonMenu";
    soundHolder->Play();
}

std::vector<std::string> GameSoundController::AllClipNames() {
    std::vector<std::string> names;
    // The bound is the last GameSounds value, emojiSound = 18. A value added to the enumeration
    // needs a higher bound here, or HasClip refuses its clip.
    for (int i = 0; i <= 18; ++i) names.push_back(Models::GameSoundsName(static_cast<Models::GameSounds>(i)));
    names.push_back("MainButtonMenu");
    return names;
}

}  // namespace Brenvo::Controllers
