/*
 * Holds small screen components for music, setting switches, a bar display and engine-wide
 * options. The sound parts go through the shared GameSoundController and the stored preferences,
 * so they stay silent in a scene without that controller. The others do their one job when the
 * engine starts them.
 */
#include "ui/SmallComponents.h"

#include "engine/Animator.h"
#include "engine/Platform.h"
#include "engine/Prefs.h"
#include "engine/RectTransform.h"
#include "engine/Runtime.h"
#include "engine/Template.h"
#include "ui/FeedbackEnums.h"
#include "ui/GameSoundController.h"

namespace Brenvo::Controllers {

using Models::GameSounds;

InternetConnection* InternetConnection::Instance = nullptr;

namespace {

// Missing or unreadable settings count as off, the same rule GameSoundController applies.
bool StoredBool(const std::string& key) {
    const auto stored = Engine::Prefs::TryGetString(key);
    return stored && ParseBool(*stored).value_or(false);
}

void Play(GameSounds sound) {
    if (GameSoundController::instance) GameSoundController::instance->PlaySpecificSound(sound);
}

}  // namespace

// Picks the track from the active scene's name; a scene not listed here starts none. If music is
// already playing, the controller ignores the request and the current track goes on.
void MenuSoundManager::Start() {
    if (!StoredBool("music")) return;
    const std::string& scene = Engine::Runtime::Current().ActiveSceneName();
    if (scene == "MainScene" || scene == "ChatScene" || scene == "OfflineScene" || scene == "StoreScene" ||
        scene == "GameScene") {
        Play(GameSounds::online);
    } else if (scene == "OnlineScene") {
        Play(GameSounds::offline);
    }
}

void MenuSoundManager::ClickBtn() { Play(GameSounds::click); }
void MenuSoundManager::ClicStorekBtn() { Play(GameSounds::storePanelSwipe); }

void MusicController::Start() { isOn = StoredBool(name); }

// Sets both pictures from isOn on every update, so Toggle and Start need only change the flag.
void MusicController::Update() {
    if (onBtn) onBtn->SetActive(isOn);
    if (OffBtn) OffBtn->SetActive(!isOn);
}

void MusicController::Toggle() {
    isOn = !isOn;
    // Stored before the sound is requested, because PlaySpecificSound reads this setting again and
    // would refuse the music while it still says "False".
    Engine::Prefs::SetString(name, isOn ? "True" : "False");
    // The effects switch needs nothing more, since the stored value is checked at the next effect.
    if (name != "music") return;
    if (isOn) {
        Play(GameSounds::mainMenu);
    } else if (GameSoundController::instance) {
        GameSoundController::instance->StopSound();
    }
}

void AudioSpectrumBuilder::Awake() {
    if (!bar || !Target) return;
    for (int i = 0; i < 10; ++i) {
        Engine::Object* b = Engine::Runtime::Current().Instantiate(*bar, Target);
        b->rect()->localScale = {1, 1, 1};
        // Each bar is turned 7.2 degrees further than the one before: the first stands at 90 and
        // the tenth at 90 + 7.2 * 9 = 154.8.
        b->rect()->rotation = 90.0f + 7.2f * static_cast<float>(i);
    }
}

void MakeDoNotDestroy::Awake() { Engine::Runtime::Current().DontDestroyOnLoad(gameObject()); }

void RunInBackGround::Start() { Engine::Platform::SetRunInBackground(true); }

void SwitchBoxController::Start() { anim = gameObject()->GetComponent<Engine::Animator>(); }

}  // namespace Brenvo::Controllers
