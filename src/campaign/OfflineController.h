#pragma once
// The game's access to the player's meta store on the web service: initial values, list appends,
// hints, the online-play and full-hearts questions, and an in-memory copy of the campaign lists.
// Operations without "Async" are fire and forget and only log their failures.

#include <optional>
#include <string>
#include <vector>

#include "engine/Object.h"
#include "engine/Task.h"

namespace Brenvo::Controllers {

class OfflineController : public Engine::Component {
public:
    static inline OfflineController* Instance = nullptr;

    using List = std::vector<std::string>;

    // Filled by CacheMetaData; absent until then.
    std::optional<List> GetPassLevels_;
    std::optional<List> GetPassChapter_;
    std::optional<List> GetIncomingChapters_;
    std::optional<List> GetIncomingLevels_;

    OfflineController();
    ~OfflineController() override;
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    void AddToMeta(std::string key, std::string value);
    Engine::Task<bool> AddToMetaAsync(std::string key, std::string value);
    void UpdateMeta(std::string key, List newVal);
    Engine::Task<void> UpdateMetaAsync(std::string key, List newVal);
    static void UpdateOfflineData(const std::string& key, const List& value);
    static List GetPassedLevelsCache();
    static List GetPassedChapterCache();
    void SyncOfflineInfo();
    Engine::Task<void> SyncOfflineInfoAsync();

    void AddNewPassLevel(std::string level);
    Engine::Task<void> AddNewPassLevelAsync(std::string level);
    void AddIncomingLevel(std::string level);
    void AddNewPassChapter(std::string chapter);
    void AddNewIncomingChapter(std::string chapter);
    void AddNewAvatar(std::string name);
    void AddNewSticker(std::string name);

    Engine::Task<int> GetHelps();
    void AddHelpMeta(int value);
    Engine::Task<void> AddHelpMetaAsync(int value);
    Engine::Task<void> SubtractHelpMeta();

    Engine::Task<List> GetPassLevels();
    Engine::Task<List> GetPassChapter();
    Engine::Task<List> GetIncomingLevels();
    Engine::Task<List> GetIncomingChapters();
    Engine::Task<List> GetBoughtAvatars();
    Engine::Task<List> GetBoughtStickers();

    void CreateInstanceData();
    Engine::Task<void> CreateInstanceDataAsync();
    void CacheMetaData();
    Engine::Task<void> CacheMetaDataAsync();

    Engine::Task<bool> CanPlayOnline();
    Engine::Task<bool> HasEnoughHeart();

    // The compact JSON text of a list of strings, e.g. ["ch1-lvl1"].
    static std::string ToJson(const List& list);

private:
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace Brenvo::Controllers
