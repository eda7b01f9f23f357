#pragma once
// Small components placed on the screens: per-screen music and menu button sounds, the music and
// effects switches, the decorative spectrum ring, the connectivity probe, and the one-liners that keep an
// object across scene loads and keep the game running in the background.

#include <string>

#include "engine/Object.h"

namespace Engine {
class Animator;
class Template;
}  // namespace Engine

namespace Brenvo::Controllers {

class MenuSoundManager : public Engine::Component {
public:
    void Start() override;
    void ClickBtn();
    void ClicStorekBtn();
};

class MusicController : public Engine::Component {
public:
    std::string name;  // the stored setting it switches: "music" or "efx"
    bool isOn = false;
    Engine::Object* onBtn = nullptr;
    Engine::Object* OffBtn = nullptr;

    void Start() override;
    void Update() override;
    void Toggle();
};

class AudioSpectrumBuilder : public Engine::Component {
public:
    const Engine::Template* bar = nullptr;
    Engine::Object* Target = nullptr;
    int Step = 50;
    void Awake() override;
};

class InternetConnection : public Engine::Component {
public:
    static InternetConnection* Instance;
    static bool HaveConnection() { return true; }
    void Awake() override { Instance = this; }
    void OnDestroy() override {
        if (Instance == this) Instance = nullptr;
    }
};

class MakeDoNotDestroy : public Engine::Component {
public:
    void Awake() override;
};

class RunInBackGround : public Engine::Component {
public:
    void Start() override;
};

class SwitchBoxController : public Engine::Component {
public:
    Engine::Animator* anim = nullptr;
    void Start() override;
    void ToggleOn() {}
    void ToggleOff() {}
};

}  // namespace Brenvo::Controllers
