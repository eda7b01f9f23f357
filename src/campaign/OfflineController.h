#pragma once
// The game's access to the player's meta store on the web service: initial values, list appends,
// hints, the online-play and full-hearts questions, and an in-memory copy of the campaign lists.
// Operations without "Async" are fire and forget and only log their failures; the "Async" forms
// raise them to the awaiting caller. Everything but CacheMetaData works without an instance, so a
// call made through `Instance` survives the scene that made it.

#include <memory>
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

    static constexpr const char* OfflineWinReason = "جایزه برنده شدن در بازی آفلاین";
    static constexpr int OfflineWinCoins = 200;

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

    static void AddToMeta(std::string key, std::string value);
    static Engine::Task<void> AddToMetaQuiet(std::string key, std::string value);  // awaitable AddToMeta
    static Engine::Task<bool> AddToMetaAsync(std::string key, std::string value);
    static void UpdateMeta(std::string key, List newVal);
    static Engine::Task<void> UpdateMetaAsync(std::string key, List newVal);
    static void UpdateOfflineData(const std::string& key, const List& value);
    static List GetPassedLevelsCache();
    static List GetPassedChapterCache();
    static void SyncOfflineInfo();
    static Engine::Task<void> SyncOfflineInfoAsync();

    static void AddNewPassLevel(std::string level);
    // Answers whether this was the level's first win (which pays OfflineWinCoins).
    static Engine::Task<bool> AddNewPassLevelAsync(std::string level);
    static void AddIncomingLevel(std::string level);
    static void AddNewPassChapter(std::string chapter);
    static void AddNewIncomingChapter(std::string chapter);
    static void AddNewAvatar(std::string name);
    // The shelf's form: a catalogue entry, whose `name` is the avatar key.
    template <typename AvatarModel>
    requires requires(const AvatarModel& model) { std::string(model.name); }
    static void AddNewAvatar(const AvatarModel& model) { AddNewAvatar(std::string(model.name)); }
    static void AddNewSticker(std::string name);

    static Engine::Task<int> GetHelps();
    static void AddHelpMeta(int value);
    static Engine::Task<void> AddHelpMetaAsync(int value);
    static Engine::Task<void> SubtractHelpMeta();

    static Engine::Task<List> GetPassLevels();
    static Engine::Task<List> GetPassChapter();
    static Engine::Task<List> GetIncomingLevels();
    static Engine::Task<List> GetIncomingChapters();
    static Engine::Task<List> GetBoughtAvatars();
    static Engine::Task<List> GetBoughtStickers();

    static void CreateInstanceData();
    static Engine::Task<void> CreateInstanceDataAsync();
    void CacheMetaData();
    Engine::Task<void> CacheMetaDataAsync();

    static Engine::Task<bool> CanPlayOnline();
    static Engine::Task<bool> HasEnoughHeart();

    // The compact JSON text of a list of strings, e.g. ["ch1-lvl1"].
    static std::string ToJson(const List& list);

private:
    static Engine::Task<List> GetList(std::string key);
};

}  // namespace Brenvo::Controllers
