/*
 * Drives the start of the game from the loading screen to the main menu. Start spawns Begin, which
 * waits for the configuration, fills the queue and spawns StartProcessQueue to await the steps in
 * turn. Steps share _canRun: once one clears it, no further step is taken and the menu stays
 * closed. The menu opens when the count of finished steps reaches the total taken at the start.
 * The privacy step is the one that waits for the player, through _seenPv, which IKnowIt completes.
 */
#include "app/GameDataLoader.h"

#include "api/ApiRequests/GlobalRequests.h"
#include "api/ApiRequests/UserApiRequests.h"
#include "api/ApiRequests/WordsApiRequests.h"
#include "api/GameConfig.h"
#include "app/UserAccountPanelController.h"
#include "campaign/CoinController.h"
#include "campaign/OfflineController.h"
#include "engine/Log.h"
#include "engine/Platform.h"
#include "engine/Prefs.h"
#include "engine/Runtime.h"
#include "engine/Ui.h"
#include "online/Network/NetworkController.h"
#include "settings/EncyptionPrefs.h"
#include "ui/Feedback.h"
#include "ui/MessageBoxesController.h"
#include "wordstore/OfflineDatabaseCreator.h"

namespace Brenvo::Controllers {

namespace {

using Enums::LoginResult;
using Enums::NotifColor;
using OfflineDatabase::OfflineDatabaseCreator;

constexpr const char* kDispatcherObject = "[MainThreadDispatcher]";

}  // namespace

// StepFirstRunDefaults writes these for keys that are not stored yet; the third value picks
// encrypted or plain storage.
const std::vector<GameDataLoader::StoredDefault>& GameDataLoader::FirstRunDefaults() {
    static const std::vector<StoredDefault> defaults = {
        {"shouldCounting", "false", true}, {"HeartInfo", "[]", true}, {"SlotChance", "3", true},
        {"music", "True", false},          {"efx", "True", false},    {"OfflineNewWords", "[]", false},
    };
    return defaults;
}

void GameDataLoader::Awake() { Instance = this; }

void GameDataLoader::OnDestroy() {
    // Only the current instance clears the pointer, so a loader that has already taken over in
    // Awake stays registered.
    if (Instance == this) Instance = nullptr;
    // A queue still waiting at the privacy page ends with the screen.
    if (_seenPv) _seenPv->Complete(false);
}

// The text is kept even without a label, so Status() still reports the current stage.
void GameDataLoader::Status(const std::string& value) {
    _status = value;
    if (loadingStatusText) loadingStatusText->text = value;
}

void GameDataLoader::Start() { Engine::Spawn(*this, Begin(), "GameDataLoader"); }

// The queue and its steps run as work owned by this loader: after every await it still lives.
Engine::Task<void> GameDataLoader::Begin() {
    if (auto* boxes = MessageBoxesController::Instance) boxes->PreloadNotif();
    // Must exist before the queue runs, because StepPrivacyPage dereferences it unchecked. IKnowIt
    // and OnDestroy test it since they can be called earlier.
    _seenPv.emplace();
    if (progressBar) progressBar->fillAmount = 0;
    while (!GameConfig::Configured()) co_await Engine::NextFrame();
    // Built only once the configuration is there, as StepVersionCheck reads it.
    BuildQueue();
    Engine::Spawn(*this, StartProcessQueue(), "GameDataLoader");
}

// The order matters: the privacy page holds back all the service checks, and the other-device
// check comes before this client opens its own realtime connection. There are nine steps, or eight
// without the login check.
void GameDataLoader::BuildQueue() {
    _queue.clear();
    _queue.push_back([this] { return StepMainThreadDispatch(); });
    _queue.push_back([this] { return StepPrivacyPage(); });
    _queue.push_back([this] { return StepVersionCheck(); });
    _queue.push_back([this] { return StepVpnCheck(); });
    // checkLogin is read here once; changing it after the queue is built has no effect.
    if (checkLogin) _queue.push_back([this] { return StepLoginCheck(); });
    _queue.push_back([this] { return StepFirstRunDefaults(); });
    _queue.push_back([this] { return StepWordList(); });
    _queue.push_back([this] { return StepOtherDevice(); });
    _queue.push_back([this] { return StepRealtimeConnection(); });
}

Engine::Task<void> GameDataLoader::StartProcessQueue() {
    // Taken before anything is popped, since the queue shrinks while the total must stay fixed for
    // the progress bar.
    _allTasks = static_cast<int>(_queue.size());
    while (_canRun && !_queue.empty()) {
        // Moved into a local first, because pop_front destroys the queue's own element.
        QueueTask step = std::move(_queue.front());
        _queue.pop_front();
        try {
            co_await step();
        } catch (const std::exception& e) {
            // A step that throws is logged and still counted as done, so the queue goes on with
            // the next one unless _canRun was cleared.
            Engine::Log::Error(std::string("[GameDataLoader] ") + e.what());
        }
        ++_doneTasks;
        ProgressSomeTaskCompleted();
    }
}

void GameDataLoader::ProgressSomeTaskCompleted() {
    // With nine steps, three finished ones fill 3/9, about a third of the bar. The test for zero
    // covers a call made before the queue has been counted.
    if (progressBar && _allTasks > 0) progressBar->fillAmount = (1.0f / _allTasks) * _doneTasks;
    // The realtime step is last, so a failed connection also brings the two counts level; _canRun
    // is what keeps the menu closed then.
    if (_canRun && _doneTasks == _allTasks) MakeDelay(1.5f);
}

void GameDataLoader::MakeDelay(float time) {
    Invoke(time, [this] { LoadMainMenu(); });
}

void GameDataLoader::LoadMainMenu() { Engine::Runtime::Current().LoadSceneAsync("MainScene"); }

// Ends the wait in StepPrivacyPage and stores "once", so later starts pass that step without
// showing the page.
void GameDataLoader::IKnowIt() {
    if (_seenPv) _seenPv->Complete(true);
    Engine::Prefs::SetString("once", "true");
    Feedback::Panel("PrivacyPage.Privacy Panel Controller.false");
}

void GameDataLoader::UserAccountIsDisabled() {
    Feedback::Notify("اکانت شما فعال نمی‌باشد", 4, NotifColor::Error);
}

void GameDataLoader::ClientAccountIsBan() {
    Feedback::Notify("اکانت شما محدود می‌باشد", 4, NotifColor::Error);
}

// Reached when the login check fails. The queue has already been stopped by then, so the account
// panel stays in front instead of the main menu.
void GameDataLoader::ClientIsntLogin() {
    if (auto* panel = UserAccountPanelController::Instance)
        panel->ShowPanel();
    else
        Engine::Log::Warning("[GameDataLoader] no account panel to sign up with");
}

// --- steps

Engine::Task<void> GameDataLoader::StepMainThreadDispatch() {
    // The engine drains its main-thread queue every frame; the object marks that the queue's owner
    // lives for the whole run, as the other persistent services do.
    Engine::Runtime& rt = Engine::Runtime::Current();
    // The object outlives scene changes, so a second visit to the loading screen finds it and must
    // not create another.
    if (rt.FindAllByName(kDispatcherObject).empty()) rt.DontDestroyOnLoad(rt.CreateObject(kDispatcherObject));
    co_return;
}

Engine::Task<void> GameDataLoader::StepPrivacyPage() {
    // Only the key's presence counts; its value is not read.
    if (Engine::Prefs::HasKey("once"))
        _seenPv->Complete(true);
    else
        Feedback::Panel("PrivacyPage.Privacy Panel Controller.true");
    // The copy must share its state with _seenPv, as IKnowIt and OnDestroy complete the member.
    // The result is not looked at: true and false both end the wait.
    Engine::Completion<bool> seen = *_seenPv;
    co_await seen;
}

Engine::Task<void> GameDataLoader::StepVersionCheck() {
    // A local copy, so the values used after the await are the ones the check began with.
    const GameConfiguration config = GameConfig::Data();
    if (config.ignoreCheckUpdate) co_return;
    // There are three outcomes: no value when no answer came, true for an accepted build and false
    // for an outdated one.
    const std::optional<bool> valid =
        co_await ApiRequests::GlobalRequests::CheckClientVersion(config.androidBundleVersion);
    if (!valid) {
        // No answer is no verdict on the build: the service cannot be reached, as the realtime step
        // would find too.
        _canRun = false;
        Network::NetworkController::ShowNoConnectionBox();
        co_return;
    }
    if (*valid) co_return;
    // Joined as base, slash, application id. Without a base the text stays empty, and the box's
    // button then only quits.
    const std::string storePage =
        config.storeBaseUrl.empty() ? std::string() : config.storeBaseUrl + "/" + config.applicationId;
    // The page address is captured by value because the box can be answered after this step has
    // returned.
    Feedback::SingleBox("نسخه جدید برنامه در دسترس است.\n لطفا برنوو را بروز رسانی کن.", [storePage] {
        // The box promises to quit: it does, whether or not a store page opens.
        Engine::Platform::Quit();
        if (storePage.empty()) return;
        try {
            if (!Engine::Platform::OpenURL(storePage))
                Engine::Log::Warning("[GameDataLoader] the store page could not be opened: " + storePage);
        } catch (const std::exception& e) {
            Engine::Log::Warning(std::string("[GameDataLoader] the store page could not be opened: ") +
                                 e.what());
        }
    });
}

// Only advises the player; _canRun is left alone, so the queue goes on either way.
Engine::Task<void> GameDataLoader::StepVpnCheck() {
    const bool vpn = co_await ApiRequests::GlobalRequests::CheckHaveVpn();
    if (vpn)
        Feedback::Notify(
            "در صورتی که از قندشکن استفاده می‌کنید آن را خاموش "
            "کنید",
            7, NotifColor::Info);
}

Engine::Task<void> GameDataLoader::StepLoginCheck() {
    const LoginResult result = co_await ApiRequests::UserApiRequests::CheckClientIsLogin();
    // Anything but Success stops the queue, including results that the switch below gives no
    // message for.
    _canRun = result == LoginResult::Success;
    switch (result) {
        case LoginResult::Success:
            // The coin and campaign data are synchronised only for a logged-in player; with
            // checkLogin off this step is not queued and none of the three calls is made here.
            CoinController::AutoSyncCoin();
            OfflineController::SyncOfflineInfo();
            OfflineController::CreateInstanceData();
            break;
        case LoginResult::UserAccountIsDisable:
            UserAccountIsDisabled();
            break;
        case LoginResult::UserAccountWasBanned:
            ClientAccountIsBan();
            break;
        case LoginResult::Failed:
            ClientIsntLogin();
            break;
        default:
            break;
    }
}

Engine::Task<void> GameDataLoader::StepFirstRunDefaults() {
    for (const StoredDefault& d : FirstRunDefaults()) {
        // Stored values win, so a player who has switched the music off keeps that setting at the
        // next start.
        if (Engine::Prefs::HasKey(d.key)) continue;
        if (d.encrypted)
            Library::EncyptionPrefs::SetEncryptedData(d.key, d.value);
        else
            Engine::Prefs::SetString(d.key, d.value);
    }
    co_return;
}

Engine::Task<void> GameDataLoader::StepWordList() {
    Status("در حال به روز رسانی داده‌ها ");
    Status("در حال بارگیری داده‌ها");
    // Caught here and not left to the queue's own handler, because the rest of this step must
    // still load a list after a failed update.
    try {
        co_await ApiRequests::WordsApiRequests::UpdateDatabase();
    } catch (const std::exception& e) {
        // The stored (or shipped) list still serves this run; the update is tried again next start.
        Engine::Log::Error(std::string("[GameDataLoader] word list update failed: ") + e.what());
    }
    Status("ذخیره اطلاعات در حافظه");
    // Covers a first start whose update brought nothing: the shipped list is installed so that
    // LoadWords has something to read.
    if (!OfflineDatabaseCreator::HaveDatabase()) OfflineDatabaseCreator::SetDefaultDatabase();
    try {
        OfflineDatabaseCreator::LoadWords();
    } catch (const std::exception& e) {
        // A damaged list would leave every duel without words: the shipped list replaces it.
        Engine::Log::Error(std::string("[GameDataLoader] the stored word list cannot be read (") + e.what() +
                           "); installing the default list again");
        OfflineDatabaseCreator::SetDefaultDatabase();
        // This second attempt is not caught here; if it throws, StartProcessQueue logs it and
        // moves on.
        OfflineDatabaseCreator::LoadWords();
    }
}

Engine::Task<void> GameDataLoader::StepOtherDevice() {
    Status("بررسی برای اتصال");
    const bool online = co_await ApiRequests::UserApiRequests::CheckClientIsOnline();
    Engine::Log::Info(std::string("another account is online: ") + (online ? "True" : "False"));
    if (!online) co_return;
    // Stops the queue before the realtime step, so this device does not connect while the other
    // one is active.
    _canRun = false;
    Feedback::SingleBox(
        "یک دستگاه دیگر در بازی فعال می‌باشد لطفا از بازی خارج "
        "شوید",
        [] { Engine::Platform::Quit(); });
}

Engine::Task<void> GameDataLoader::StepRealtimeConnection() {
    Status("در حال اتصال به سرور");
    // A controller from an earlier visit to the loading screen is used again. Otherwise one is
    // created on an object that survives scene changes, since the connection is needed after this
    // screen closes.
    auto* network = Network::NetworkController::Instance;
    if (!network) {
        Engine::Runtime& rt = Engine::Runtime::Current();
        Engine::Object* host = rt.CreateObject("[NetworkController]");
        rt.DontDestroyOnLoad(host);
        network = host->AddComponent<Network::NetworkController>();
    }
    // Connects, shows the no-internet box (whose button quits) on failure, and stores "myId".
    const bool connected = co_await network->ConnectAndAnnounce();
    if (!connected) _canRun = false;
}

}  // namespace Brenvo::Controllers
