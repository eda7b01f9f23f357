#pragma once
// The player's hearts: the count lives in the meta store ("HeartCount"), the refill queue on the device
// ("HeartInfo", "CanCounting", encrypted). One per scene that shows hearts; the last created is
// Instance. The operations that need no display work without an instance, so a heart lost as a scene
// closes still gets its refill queued.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Object.h"
#include "engine/Task.h"

namespace Engine {
class Text;
}

namespace Brenvo::Controllers {

class HeartSystem : public Engine::Component {
public:
    static inline HeartSystem* Instance = nullptr;

    int MaxHeart = 10;                  // kept for the editor; the effective cap is FullHearts
    Engine::Text* heartText = nullptr;  // main menu counter; its first child is the countdown label
    float eachHeartTime = 10;           // minutes for one heart to come back

    static constexpr int FullHearts = 5;
    static constexpr const char* DisplayTag = "heart";

    HeartSystem();
    ~HeartSystem() override;

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    // "HeartCount" from the meta store; throws when it cannot be read.
    static Engine::Task<int> GetCurrentHearts();
    // At least one heart: the player may start a level, an online match or a rematch.
    static Engine::Task<bool> HaveHurt();
    static Engine::Task<void> AddHeart(int count, bool removeFromLast);
    // Loses one heart and, a second later, queues its refill. Fire and forget.
    // Takes a heart and tells the player so: a duel's heart is never taken unseen.
    void SubtractHeart();
    static constexpr const char* HeartTakenNotice = "یک قلب کم شد";
    Engine::Task<void> SubtractHeartAsync();
    // Queues one refill, chained after the last queued one.
    void AddMinute();
    static void AddMinute(float minutesPerHeart);
    Engine::Task<void> ResetChanceSettings();
    // The once-a-second refill step.
    Engine::Task<void> GenerateHeartTimer();
    Engine::Task<void> FetchLabel(Engine::Text* label);
    Engine::Task<void> SetHeart();
    Engine::Task<void> RefreshTexts(bool isForTimer, std::optional<std::string> timerFormat);
    Engine::Task<void> RefreshTexts(Engine::Text* text, bool isForTimer,
                                    std::optional<std::string> timerFormat);

    static int64_t GetNextTime();
    static void RemoveFromQueue();
    static void RemoveFromLastQueue();
    static bool CanCounting();

    static std::chrono::system_clock::time_point UnixTimeStampToDateTime(int64_t milliseconds);
    static std::string FormatNumber(int n);
    // "HH : MM : SS": the time of day of `milliseconds` after the epoch ("00 : 00 : 00" below zero).
    static std::string FormatCountdown(int64_t milliseconds);

    // The refill queue ("HeartInfo"), oldest first; empty when none is stored.
    static std::vector<int64_t> ReadQueue();
    static void WriteQueue(const std::vector<int64_t>& queue);

private:
    // Hides the countdown element of every heart display.
    static void HideCountdowns();
    bool IsMainScene() const;

    bool stepRunning_ = false;
};

}  // namespace Brenvo::Controllers
