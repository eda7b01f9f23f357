#include "campaign/HeartStoreSystem.h"

namespace Brenvo::Controllers {

HeartStoreSystem::HeartStoreSystem() = default;
HeartStoreSystem::~HeartStoreSystem() {
    if (instance == this) instance = nullptr;
}
void HeartStoreSystem::Start() { instance = this; }
void HeartStoreSystem::Update() {}
void HeartStoreSystem::OnDestroy() {
    if (instance == this) instance = nullptr;
}
void HeartStoreSystem::AddHeart() {}
void HeartStoreSystem::SubtractHeart() {}
void HeartStoreSystem::BuyHeart() {}
Engine::Task<void> HeartStoreSystem::BuyHeartAsync() { co_return; }
void HeartStoreSystem::AddHelp(int) {}
Engine::Task<void> HeartStoreSystem::RefreshCoin() { co_return; }
void HeartStoreSystem::refreshCoin() {}
void HeartStoreSystem::fetchCoin() {}
void HeartStoreSystem::FetchHeart() {}

}  // namespace Brenvo::Controllers
