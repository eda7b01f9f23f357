#include "campaign/HeartSystem.h"

#include "engine/Ui.h"

namespace Brenvo::Controllers {

HeartSystem::HeartSystem() = default;
HeartSystem::~HeartSystem() {
    if (Instance == this) Instance = nullptr;
}
void HeartSystem::Awake() { Instance = this; }
void HeartSystem::Start() {}
void HeartSystem::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}
Engine::Task<int> HeartSystem::GetCurrentHearts() { co_return FullHearts; }
Engine::Task<bool> HeartSystem::HaveHurt() { co_return true; }
Engine::Task<void> HeartSystem::AddHeart(int, bool) { co_return; }
void HeartSystem::SubtractHeart() {}
Engine::Task<void> HeartSystem::SubtractHeartAsync() { co_return; }
void HeartSystem::AddMinute() {}
Engine::Task<void> HeartSystem::ResetChanceSettings() { co_return; }
Engine::Task<void> HeartSystem::GenerateHeartTimer() { co_return; }
Engine::Task<void> HeartSystem::FetchLabel(Engine::Text*) { co_return; }
Engine::Task<void> HeartSystem::SetHeart() { co_return; }
Engine::Task<void> HeartSystem::RefreshTexts(bool, std::optional<std::string>) { co_return; }
Engine::Task<void> HeartSystem::RefreshTexts(Engine::Text*, bool, std::optional<std::string>) { co_return; }
int64_t HeartSystem::GetNextTime() const { return 0; }
void HeartSystem::RemoveFromQueue() {}
void HeartSystem::RemoveFromLastQueue() {}
bool HeartSystem::CanCounting() const { return false; }
std::chrono::system_clock::time_point HeartSystem::UnixTimeStampToDateTime(int64_t ms) {
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(ms));
}
std::string HeartSystem::FormatNumber(int n) { return n > 9 ? std::to_string(n) : "0" + std::to_string(n); }
std::string HeartSystem::FormatCountdown(int64_t) { return "00 : 00 : 00"; }

}  // namespace Brenvo::Controllers
