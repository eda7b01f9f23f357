#pragma once
// The menu's three-reel slot machine: up to 3 pulls ("chances") that come back one by one on a timer,
// three equal symbols paying coins or hearts, and an advertisement that gives all chances back.
// The chances and the timer live in encrypted settings, so they survive restarts.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Event.h"
#include "engine/Object.h"
#include "engine/Task.h"

namespace Engine {
class Button;
class Image;
class Text;
}  // namespace Engine

namespace Brenvo::Controllers {

class SlotColumn;

class SlotMachineManager : public Engine::Component {
public:
    static inline SlotMachineManager* instance = nullptr;
    static inline Engine::Event<> HandlePulled;

    static constexpr const char* ChanceKey = "SlotChance";
    static constexpr const char* CountingKey = "shouldCounting";
    static constexpr const char* NextTimeKey = "NextTime";
    static constexpr const char* PrizeReason = "ست شدن اشکال در کازینو ماشین";
    // "Ready!" in logical order: the renderer orders right-to-left text itself, so the visual-order
    // form "! ﻩﺩﺎﻣﺁ" would come out mirrored.
    static constexpr const char* ReadyText = "آماده!";
    static constexpr const char* LossText = "متاسفانه جایزه ای کسب نکردید";
    static constexpr int MaxChances = 3;
    static constexpr int64_t HoursPerChanceMs = 2 * 3600 * 1000;

    Engine::Button* BoomBtn = nullptr;
    Engine::Text* ChanceText = nullptr;
    Engine::Text* TImerText = nullptr;
    Engine::Object* threeChanceBtn = nullptr;
    Engine::Text* prizeText = nullptr;
    std::vector<SlotColumn*> rows;
    Engine::Object* handle = nullptr;
    bool resultChecked = false;
    bool isStarted = false;
    std::vector<int> threeSetReward{500, 1000, 10};
    std::vector<int> pairReward{50, 100, 200, 1};  // belongs to the machine's data; nothing pays a pair

    // Draws 0..n-1 uniformly; tests make the machine's draws repeatable here.
    static inline std::function<int(int)> Random;
    static int Draw(int n);
    // Run once a coin prize has been paid, so the screen's coin displays can be read again.
    static inline std::function<void()> CoinsChanged;

    SlotMachineManager();
    ~SlotMachineManager() override;
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    void Boom(Engine::Object* go);
    void SHowAds();
    static void ResetChanceSettings();
    void AddChance(int amount);
    void UpdateSlotChance();
    static void AddHour();
    void GenerateSlotTimer();

    static int Chances();  // "SlotChance"; throws when it is missing

private:
    bool AllStopped() const;
    void Evaluate();
    void PullHandle(int step);
};

class SlotColumn : public Engine::Component {
public:
    static constexpr float StepUnits = 185;
    static constexpr int StepsPerSpin = 40;

    Engine::Object* rect = nullptr;  // the strip of symbols that moves
    float timeInterval = 0.05f;
    int leftTime = StepsPerSpin;
    bool rowStopped = true;
    std::string stoppedSlot;
    std::vector<std::string> Emojis;

    void Start() override;
    void OnDestroy() override;
    void StartRotating();

private:
    void Step();  // one step of the spin, then the next after timeInterval
    void AddSymbol(const std::string& name);
    Engine::Event<>::Handle subscription_ = 0;
};

}  // namespace Brenvo::Controllers
