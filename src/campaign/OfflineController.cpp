/*
 * Reads and writes the player's progress as text values under string keys at the web service, with
 * an encrypted copy of some of them on the device. A list append fetches the text, parses it, adds
 * the entry and sends the whole list back; it leaves the device copy alone, which changes through
 * UpdateMetaAsync, UpdateOfflineData and the seeding in CreateInstanceDataAsync. The methods for
 * levels, chapters, avatars and stickers bind a fixed key to these shared paths.
 * SyncOfflineInfoAsync pushes the device lists up, and CacheMetaDataAsync fills the instance's own
 * lists one after another.
 */
#include "campaign/OfflineController.h"

#include <algorithm>
#include <stdexcept>

#include "api/ApiRequests/UserApiRequests.h"
#include "campaign/CoinController.h"
#include "campaign/MetaLists.h"
#include "engine/Log.h"
#include "settings/EncyptionPrefs.h"

namespace Brenvo::Controllers {

using ApiRequests::UserApiRequests;
using Library::EncyptionPrefs;

namespace {

Engine::Task<std::string> ReadMeta(std::string key) {
    std::optional<std::string> text = co_await UserApiRequests::GetUserMeta(key);
    // An absent value throws instead of reading as an empty list. Otherwise a failed read inside
    // Append would be followed by a write that replaces the whole stored list with a single entry.
    if (!text) throw std::runtime_error("the meta value " + key + " could not be read");
    co_return *text;
}

// Appends unless present; true when appended (a write the service refused appended nothing). `verbose`
// adds the lines of the awaited form.
Engine::Task<bool> Append(std::string key, std::string value, bool verbose) {
    const std::string read = co_await ReadMeta(key);
    if (verbose) Engine::Log::Info(key + "| " + read);
    OfflineController::List list = MetaListFromJson(read, key);
    // A duplicate ends here without a write. With ["a"] stored, adding "a" answers false and
    // adding "b" sends ["a","b"]; AddNewPassLevelAsync relies on this answer to pay a win once.
    if (std::find(list.begin(), list.end(), value) != list.end()) co_return false;
    list.push_back(value);
    const std::string written = MetaListToJson(list);
    if (verbose) Engine::Log::Info(key + "| " + written);
    const bool ok = co_await UserApiRequests::EditMetaData(key, written);
    Engine::Log::Info(std::string("Add meta response : ") + (ok ? "True" : "False"));
    co_return ok;
}

OfflineController::List LocalList(const std::string& key) {
    const std::optional<std::string> text = EncyptionPrefs::GetEncryptedData(key);
    // A key never stored reads as an empty list, which SyncOfflineInfoAsync takes as nothing to
    // send. Stored text that is not a list of strings still throws.
    if (!text) return {};
    return MetaListFromJson(*text, key);
}

}  // namespace

OfflineController::OfflineController() = default;

OfflineController::~OfflineController() {
    // Clears the pointer only while it is still this object's: a newer component may have taken it
    // over already, and must not be lost when the older one goes.
    if (Instance == this) Instance = nullptr;
}

void OfflineController::Awake() {
    Instance = this;
    // The lambda captures nothing and calls a static method, so the hook stays valid after this
    // component is destroyed.
    UserApiRequests::InitialDataStarter = [] { CreateInstanceData(); };
}

void OfflineController::Start() { Instance = this; }

void OfflineController::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}

std::string OfflineController::ToJson(const List& list) { return MetaListToJson(list); }

void OfflineController::AddToMeta(std::string key, std::string value) {
    // The coroutine takes both strings by value, so they live on in its frame after this call has
    // returned.
    Engine::Spawn(AddToMetaQuiet(std::move(key), std::move(value)), "AddToMeta");
}

Engine::Task<void> OfflineController::AddToMetaQuiet(std::string key, std::string value) {
    co_await Append(std::move(key), std::move(value), false);
}

Engine::Task<bool> OfflineController::AddToMetaAsync(std::string key, std::string value) {
    co_return co_await Append(std::move(key), std::move(value), true);
}

void OfflineController::UpdateMeta(std::string key, List newVal) {
    Engine::Spawn(UpdateMetaAsync(std::move(key), std::move(newVal)), "UpdateMeta");
}

Engine::Task<void> OfflineController::UpdateMetaAsync(std::string key, List newVal) {
    // Replaces the stored list as a whole, without merging. The answer to the edit is not
    // examined; the device copy is taken from the read that follows, so it holds what the service
    // really has even after a refused edit. If that read fails, the throw comes before the device
    // copy is touched.
    co_await UserApiRequests::EditMetaData(key, MetaListToJson(newVal));
    const std::string back = co_await ReadMeta(key);
    UpdateOfflineData(key, MetaListFromJson(back, key));
}

void OfflineController::UpdateOfflineData(const std::string& key, const List& value) {
    EncyptionPrefs::SetEncryptedData(key, MetaListToJson(value));
}

OfflineController::List OfflineController::GetPassedLevelsCache() { return LocalList("PassedLevels"); }
OfflineController::List OfflineController::GetPassedChapterCache() { return LocalList("PassedChapters"); }

void OfflineController::SyncOfflineInfo() { Engine::Spawn(SyncOfflineInfoAsync(), "SyncOfflineInfo"); }

Engine::Task<void> OfflineController::SyncOfflineInfoAsync() {
    const List levels = GetPassedLevelsCache();
    const List chapters = GetPassedChapterCache();
    // Both lists must have entries or neither is sent: levels ["ch1-lvl1"] with chapters [] sends
    // nothing. Since UpdateMetaAsync replaces whole lists, pushing an empty one would erase the
    // progress held by the service.
    if (levels.empty() || chapters.empty()) co_return;
    // The two updates run in order, and a throw from the first leaves the chapters unsent.
    co_await UpdateMetaAsync("PassedLevels", levels);
    co_await UpdateMetaAsync("PassedChapters", chapters);
}

void OfflineController::AddNewPassLevel(std::string level) {
    // The level is a parameter of the lambda and not a capture: the closure is a temporary that
    // dies with this statement, while parameters are kept in the coroutine's frame. The wrapper
    // also drops the bool answer.
    Engine::Spawn(
        [](std::string level) -> Engine::Task<void> {
            co_await AddNewPassLevelAsync(std::move(level));
        }(std::move(level)),
        "AddNewPassLevel");
}

Engine::Task<bool> OfflineController::AddNewPassLevelAsync(std::string level) {
    const bool appended = co_await AddToMetaAsync("PassedLevels", std::move(level));
    // Coins follow only an append the service accepted, so winning a level again or a refused
    // write pays nothing.
    if (appended) CoinController::AddCoin(OfflineWinCoins, OfflineWinReason);
    co_return appended;
}

void OfflineController::AddIncomingLevel(std::string level) { AddToMeta("incomingLevels", std::move(level)); }
void OfflineController::AddNewPassChapter(std::string chapter) {
    AddToMeta("PassedChapters", std::move(chapter));
}
void OfflineController::AddNewIncomingChapter(std::string chapter) {
    AddToMeta("incomingChapters", std::move(chapter));
}
void OfflineController::AddNewAvatar(std::string name) { AddToMeta("BoughtAvatars", std::move(name)); }
void OfflineController::AddNewSticker(std::string name) { AddToMeta("stickers", std::move(name)); }

Engine::Task<int> OfflineController::GetHelps() {
    const std::string text = co_await ReadMeta("help");
    co_return MetaIntFromJson(text, "help");
}

void OfflineController::AddHelpMeta(int value) { Engine::Spawn(AddHelpMetaAsync(value), "AddHelpMeta"); }

Engine::Task<void> OfflineController::AddHelpMetaAsync(int value) {
    const int helps = co_await GetHelps();
    // The value is stored as a bare number, the form MetaIntFromJson reads back: 3 with a value of
    // -1 is sent as "2". A failed or malformed read throws earlier, so no sum is written from a
    // guessed count.
    co_await UserApiRequests::EditMetaData("help", std::to_string(helps + value));
}

Engine::Task<void> OfflineController::SubtractHelpMeta() { return AddHelpMetaAsync(-1); }

Engine::Task<OfflineController::List> OfflineController::GetList(std::string key) {
    const std::string text = co_await ReadMeta(key);
    co_return MetaListFromJson(text, key);
}

Engine::Task<OfflineController::List> OfflineController::GetPassLevels() { return GetList("PassedLevels"); }
Engine::Task<OfflineController::List> OfflineController::GetPassChapter() {
    return GetList("PassedChapters");
}
Engine::Task<OfflineController::List> OfflineController::GetIncomingLevels() {
    return GetList("incomingLevels");
}
Engine::Task<OfflineController::List> OfflineController::GetIncomingChapters() {
    return GetList("incomingChapters");
}
Engine::Task<OfflineController::List> OfflineController::GetBoughtAvatars() {
    return GetList("BoughtAvatars");
}
Engine::Task<OfflineController::List> OfflineController::GetBoughtStickers() { return GetList("stickers"); }

void OfflineController::CreateInstanceData() {
    Engine::Spawn(CreateInstanceDataAsync(), "CreateInstanceData");
}

Engine::Task<void> OfflineController::CreateInstanceDataAsync() {
    // A key the player already has keeps its value at the service; answers beyond true/false are
    // not read, and a false answer does not stop the sequence.
    static const std::pair<const char*, const char*> initial[] = {
        {"PassedChapters", "[]"},
        {"incomingLevels", "[\"ch1-lvl1\"]"},
        {"stickers", "[]"},
        {"incomingChapters", "[\"chapter-1\"]"},
        {"help", "3"},
        {"PassedLevels", "[]"},
        {"PassedChapters", "[]"},
        {"BoughtAvatars", "[\"0\",\"1\"]"},
        {"HeartCount", "5"},
    };
    // Each creation is awaited before the next starts, so the service gets them in the table's
    // order.
    for (const auto& [key, value] : initial) co_await UserApiRequests::CreateMetaData(key, value);

    // The device copies are overwritten whatever they held, unlike the keys at the service. They
    // come last, so a throw from the creations above leaves them untouched.
    EncyptionPrefs::SetEncryptedData("PassedChapters", std::string("[]"));
    EncyptionPrefs::SetEncryptedData("incomingLevels", std::string("[]"));
    EncyptionPrefs::SetEncryptedData("incomingChapters", std::string("[]"));
    EncyptionPrefs::SetEncryptedData("BoughtAvatars", std::string("[\"0\",\"1\"]"));
    EncyptionPrefs::SetEncryptedData("HeartCount", 5);
    EncyptionPrefs::SetEncryptedData("PassedLevels", std::string("[]"));
}

void OfflineController::CacheMetaData() { Engine::Spawn(CacheMetaDataAsync(), "CacheMetaData"); }

Engine::Task<void> OfflineController::CacheMetaDataAsync() {
    // The lists belong to this component; stop when it goes with its scene while a read is out. (The
    // campaign screen awaits this in work of its own, so the check stays here.)
    std::weak_ptr<void> alive = lifeToken();
    // Each answer waits in a local until the check has passed, because writing a member after the
    // component is gone would touch freed memory. A read that throws ends the sequence and leaves
    // the remaining lists as they were.
    List levels = co_await GetPassLevels();
    if (alive.expired()) co_return;
    GetPassLevels_ = std::move(levels);
    List chapters = co_await GetPassChapter();
    if (alive.expired()) co_return;
    GetPassChapter_ = std::move(chapters);
    List incomingChapters = co_await GetIncomingChapters();
    if (alive.expired()) co_return;
    GetIncomingChapters_ = std::move(incomingChapters);
    List incomingLevels = co_await GetIncomingLevels();
    if (alive.expired()) co_return;
    GetIncomingLevels_ = std::move(incomingLevels);
}

Engine::Task<bool> OfflineController::CanPlayOnline() {
    const List passed = co_await GetPassLevels();
    // Opens with the third passed level: two entries answer false, three answer true.
    co_return passed.size() > 2;
}

Engine::Task<bool> OfflineController::HasEnoughHeart() {
    const std::optional<std::string> count = co_await UserApiRequests::GetUserMeta("HeartCount");
    // Compares text, not numbers, with the full count that CreateInstanceDataAsync seeds. A
    // missing value answers false here, where ReadMeta would throw.
    co_return count&&* count == "5";
}

}  // namespace Brenvo::Controllers
