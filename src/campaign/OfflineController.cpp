#include "campaign/OfflineController.h"

namespace Brenvo::Controllers {

OfflineController::OfflineController() = default;
OfflineController::~OfflineController() {
    if (Instance == this) Instance = nullptr;
}
void OfflineController::Awake() { Instance = this; }
void OfflineController::Start() { Instance = this; }
void OfflineController::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}
void OfflineController::AddToMeta(std::string, std::string) {}
Engine::Task<bool> OfflineController::AddToMetaAsync(std::string, std::string) { co_return false; }
void OfflineController::UpdateMeta(std::string, List) {}
Engine::Task<void> OfflineController::UpdateMetaAsync(std::string, List) { co_return; }
void OfflineController::UpdateOfflineData(const std::string&, const List&) {}
OfflineController::List OfflineController::GetPassedLevelsCache() { return {}; }
OfflineController::List OfflineController::GetPassedChapterCache() { return {}; }
void OfflineController::SyncOfflineInfo() {}
Engine::Task<void> OfflineController::SyncOfflineInfoAsync() { co_return; }
void OfflineController::AddNewPassLevel(std::string) {}
Engine::Task<void> OfflineController::AddNewPassLevelAsync(std::string) { co_return; }
void OfflineController::AddIncomingLevel(std::string) {}
void OfflineController::AddNewPassChapter(std::string) {}
void OfflineController::AddNewIncomingChapter(std::string) {}
void OfflineController::AddNewAvatar(std::string) {}
void OfflineController::AddNewSticker(std::string) {}
Engine::Task<int> OfflineController::GetHelps() { co_return 0; }
void OfflineController::AddHelpMeta(int) {}
Engine::Task<void> OfflineController::AddHelpMetaAsync(int) { co_return; }
Engine::Task<void> OfflineController::SubtractHelpMeta() { co_return; }
Engine::Task<OfflineController::List> OfflineController::GetPassLevels() { co_return List{}; }
Engine::Task<OfflineController::List> OfflineController::GetPassChapter() { co_return List{}; }
Engine::Task<OfflineController::List> OfflineController::GetIncomingLevels() { co_return List{}; }
Engine::Task<OfflineController::List> OfflineController::GetIncomingChapters() { co_return List{}; }
Engine::Task<OfflineController::List> OfflineController::GetBoughtAvatars() { co_return List{}; }
Engine::Task<OfflineController::List> OfflineController::GetBoughtStickers() { co_return List{}; }
void OfflineController::CreateInstanceData() {}
Engine::Task<void> OfflineController::CreateInstanceDataAsync() { co_return; }
void OfflineController::CacheMetaData() {}
Engine::Task<void> OfflineController::CacheMetaDataAsync() { co_return; }
Engine::Task<bool> OfflineController::CanPlayOnline() { co_return false; }
Engine::Task<bool> OfflineController::HasEnoughHeart() { co_return false; }
std::string OfflineController::ToJson(const List&) { return "[]"; }

}  // namespace Brenvo::Controllers
