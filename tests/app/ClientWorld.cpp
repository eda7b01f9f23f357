/*
 * Runs the client against a server of its own, so that tests can press, type and read as a player
 * would. A run begins with Start on a Device, whose folder keeps the player's data, and ends with
 * Stop; a later run on the same Device continues from that data. Game time moves only through the
 * frames RunUntil steps, and clockMs_ carries it from one run to the next. Settle is the meeting
 * point with the network: the helpers that read or change the account through the service call it
 * first, so the client's own requests are answered before theirs.
 */
#include "ClientWorld.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "../server_web/TestServer.h"
#include "ScreenCapture.h"
#include "api/ApiRequests/UserApiRequests.h"
#include "api/GameConfig.h"
#include "api/Models/User.h"
#include "app/GameScene.h"
#include "app/SceneController.h"
#include "app/ShellScenes.h"
#include "app/StoreScene.h"
#include "campaign/UtcClock.h"
#include "core/Duel/DuelRandom.h"
#include "engine/Ads.h"
#include "engine/Dispatcher.h"
#include "engine/HttpWorker.h"
#include "engine/Paths.h"
#include "engine/Prefs.h"
#include "engine/Sprites.h"
#include "engine/Template.h"
#include "engine/Ui.h"
#include "engine/UiDriver.h"
#include "online/Network/NetworkController.h"
#include "render/SceneRenderer.h"
#include "render/Window.h"
#include "rewards/Ads/AdsSystem.h"
#include "rewards/Slot/SlotMachineManager.h"
#include "rewards/Store/StorePurchase.h"
#include "settings/EncyptionPrefs.h"
#include "ui/MessageBoxesController.h"
#include "wordstore/OfflineDatabaseCreator.h"

namespace AppTest {

using Brenvo::ApiRequests::UserApiRequests;

// The assets path has to be set before sprites and templates are reloaded from it, and the scenes
// have to be registered before a run can load one by name.
ClientWorld::ClientWorld() {
    Engine::Log::SetStderrEnabled(false);
    Engine::Paths::SetAssetsPath(BRENVO_BUILD_ASSETS_DIR);
    Engine::Sprites::Reload();
    Engine::Template::ReloadShared();
    Brenvo::App::RegisterShellScenes();
    Brenvo::App::RegisterGameScene();
    Brenvo::App::RegisterStoreScene();

    // Written before the server is made, so the settings are in place when it starts. The low
    // iteration count keeps the many sign-ups and logins of the tests quick.
    std::ofstream(serverData.File("server.json"))
        << R"({"passwordHashIterations": 1000, "startingCoins": )" << StartingCoins << "}";
    BrenvoServer::ServerOptions options;
    options.dataDir = serverData.path();
    // Port 0 lets the system choose a free port for each service, so test processes can run side
    // by side. Configure asks the started server for the real numbers.
    options.webPort = 0;
    options.rtcPort = 0;
    options.rtcApiPort = 0;
    options.udpPort = 0;
    server = BrenvoTest::MakeTestServer(options);
    server->Start();
}

// The client stops first because Stop settles its open requests, and those need a server that
// still answers.
ClientWorld::~ClientWorld() {
    Stop();
    server->Stop();
    Brenvo::Controllers::UtcClock::SetSource(nullptr);
}

// Clears the static state and hooks that outlive a Runtime, so that a callback from an earlier run
// can't fire into objects that are gone. Start calls this, so a test must install its own hooks
// after Start; those set before it are lost.
void ClientWorld::ResetRunState() {
    Brenvo::Library::EncyptionPrefs::ResetForTests();
    UserApiRequests::ResetForTests();
    UserApiRequests::InitialDataStarter = nullptr;
    Brenvo::GameConfig::ResetForTests();
    Brenvo::OfflineDatabase::OfflineDatabaseCreator::ResetCacheForTests();
    Engine::Dispatcher::Main().Clear();
    Engine::Ads::Reset();
    Brenvo::Controllers::SceneController::RewardedAdHandler = nullptr;
    Brenvo::Controllers::AdsSystem::Reconnect = nullptr;
    Brenvo::Controllers::AdsSystem::LeaveGame = nullptr;
    Brenvo::Controllers::SlotMachineManager::Random = nullptr;
    Brenvo::Controllers::SlotMachineManager::CoinsChanged = nullptr;
    Brenvo::Controllers::StorePurchase::BeforeCharge = nullptr;
    Brenvo::Controllers::StorePurchase::AfterCharge = nullptr;
}

// The order is fixed: the old run ends while its paths and configuration still hold, then the
// state is cleared, then the device's folder is set before Prefs are read from it. Configuration
// comes before the Loading scene, which already needs the service's address.
void ClientWorld::Start(const Device& device, RunOptions options) {
    Stop();
    ResetRunState();
    Engine::Paths::SetPersistentDataPath(device.dir->path());
    Engine::Prefs::Reload();
    // A fixed seed gives each run the same sequence of random duel choices, so results can be
    // repeated.
    Brenvo::Duel::DuelRandom::Seed(20240611);
    runtime_ = std::make_unique<Engine::Runtime>();
    // The clock is the time used up by earlier runs plus this run's game time. After a run of 90
    // game seconds, the next one starts 90000 ms further on, so anything timed against the clock
    // sees no jump back. The lambda holds a plain pointer to the runtime, so Stop must remove the
    // source before it destroys the runtime.
    const int64_t base = clockMs_;
    Engine::Runtime* rt = runtime_.get();
    Brenvo::Controllers::UtcClock::SetSource(
        [base, rt] { return base + static_cast<int64_t>(rt->time() * 1000); });

    // Kept so that PointClientAt and ReconnectClientToServer can change the address in the middle
    // of a run without losing the other options.
    options_ = options;
    Configure(options);
    runtime_->LoadScene("Loading");
}

void ClientWorld::Configure(const RunOptions& options) {
    Brenvo::GameConfiguration config;
    config.apiUrl = options.apiUrl.value_or(server->WebUrl());
    config.androidBundleVersion = 1;
    config.ignoreCheckUpdate = options.ignoreCheckUpdate;
    config.rtcServerAddress = RtcHost();
    // Only the API address and this port can be overridden by a test; the other two ports come
    // from the running server.
    config.rtcServerPort = options.rtcPort.value_or(server->RtcPort());
    config.rtcApiPort = server->RtcApiPort();
    config.rtcUdpPort = server->UdpPort();
    config.socialMediaUrl = "https://social.example/brenvo";
    config.storeBaseUrl = "https://store.example/app";
    config.applicationId = "ir.brenvo.test";
    config.socialMediaRewardReason =
        "جایزه بازدید از صفحه اجتماعی";  // as config/game.json, which the service pays
    config.adAppId = "test-ads";
    config.adRewardedPlacementId = "test-rewarded";
    config.adInterstitialPlacementId = "test-interstitial";
    config.adLoadSeconds = 1;
    config.adVideoSeconds = 15;
    Brenvo::GameConfig::Configure(config);
}

// Replaces only the configuration. The run, its scene and the device's data stay as they are, so a
// test can cut the client off with PointClientAt and bring it back here.
void ClientWorld::ReconnectClientToServer() {
    options_.apiUrl.reset();
    Configure(options_);
}

void ClientWorld::PointClientAt(const std::string& apiUrl) {
    options_.apiUrl = apiUrl;
    Configure(options_);
}

// Binds to port 0 so that the system picks a free port, reads the choice back with getsockname and
// closes the socket. Nothing reserves the port afterwards, so the number is meant to be used at
// once.
int ClientWorld::UnusedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    // The port is held in network byte order: 8080 is stored as the bytes 1F 90 and must be turned
    // into the host's order before it is returned.
    return ntohs(address.sin_port);
}

// Settling comes first, while the scene's objects still exist to receive their answers. The time
// is saved and the clock source removed before the runtime goes, because both read from it.
// Without a run this does nothing, so Start and the destructor can call it freely.
void ClientWorld::Stop() {
    if (!runtime_) return;
    Settle();
    clockMs_ += static_cast<int64_t>(runtime_->time() * 1000);
    Brenvo::Controllers::UtcClock::SetSource(nullptr);
    runtime_.reset();
    // Continuations posted while the run ended unwind now (their objects are gone).
    for (int i = 0; i < 10 && Engine::Dispatcher::Main().Pending() > 0; ++i)
        Engine::Dispatcher::Main().Drain();
    // Each drain may post new continuations, so the loop above stops after ten rounds and whatever
    // is left is dropped here instead of running in the next run.
    Engine::Dispatcher::Main().Clear();
}

// The condition is tested before the limits, so one that already holds returns true without a
// frame, and one that comes true on the last frame still counts.
bool ClientWorld::RunUntil(const std::function<bool()>& done, double gameSeconds) {
    auto& worker = Engine::HttpWorker::Instance();
    const double until = runtime_->time() + gameSeconds;
    // A limit in real time is needed as well: while the client waits on the network, frames add no
    // game time, and the game-time limit alone would never be reached.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (runtime_->time() >= until || std::chrono::steady_clock::now() >= deadline) return false;
        // Game time holds still while the client waits on the network: HTTP requests and the realtime
        // stream's connect, which would otherwise time out in a burst of frames.
        auto* network = Brenvo::Network::NetworkController::Instance;
        const bool waiting = worker.InFlight() > 0 || (network && network->Connecting());
        runtime_->Frame(waiting ? 0.0f : 1.0f / 30);
        // Pauses only when there is nothing to dispatch, which leaves the processor to the network
        // threads without delaying an answer that has already arrived.
        if (waiting && Engine::Dispatcher::Main().Pending() == 0)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// The condition never holds, so the game-time limit ends the loop, and the false it returns is
// expected. Time spent waiting for requests isn't counted, so the game still gets its full
// seconds.
void ClientWorld::RunFor(double gameSeconds) {
    RunUntil([] { return false; }, gameSeconds);
}

bool ClientWorld::WaitForScene(const std::string& scene, double gameSeconds) {
    return RunUntil([&] { return runtime_->ActiveSceneName() == scene; }, gameSeconds);
}

// Does nothing unless BRENVO_SCREENSHOTS is set and not empty, so tests can call it freely. The
// callback advances the game by about a frame whenever the capture asks for one.
void ClientWorld::SaveScreenshot(const std::string& name) {
    const char* folder = std::getenv("BRENVO_SCREENSHOTS");
    if (folder == nullptr || *folder == '\0') return;
    ScreenCapture screen;
    ASSERT_TRUE(screen.Ok());
    screen.Save(name, [this] { RunFor(1.0 / 30); });
}

// Needs five quiet rounds in a row, each with a pause of 5 ms: if work turns up after four, the
// count goes back to 0. The frames have zero length, so game timers don't advance, and a test that
// waits for something timed needs RunFor as well.
void ClientWorld::Settle() {
    if (!runtime_) return;
    auto& worker = Engine::HttpWorker::Instance();
    auto idle = [&] { return worker.InFlight() == 0 && Engine::Dispatcher::Main().Pending() == 0; };
    // The realtime stream's packets do not go through the HTTP worker: quiet means nothing arrived for a
    // while.
    for (int quiet = 0; quiet < 5;) {
        runtime_->PumpUntil(idle, std::chrono::milliseconds(10000));
        runtime_->Frame(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        quiet = idle() ? quiet + 1 : 0;
    }
}

void ClientWorld::Press(const std::string& nameOrPath) { Engine::UiDriver::Press(nameOrPath); }

void ClientWorld::Type(const std::string& nameOrPath, const std::string& text) {
    Engine::UiDriver::Type(nameOrPath, text);
}

bool ClientWorld::Shown(const std::string& nameOrPath) { return Engine::UiDriver::IsShown(nameOrPath); }

std::string ClientWorld::TextOf(const std::string& nameOrPath) {
    return Engine::UiDriver::TextOf(nameOrPath);
}

bool ClientWorld::Logged(const std::string& fragment) const { return log.Contains(fragment); }

// Returns an empty string when there is no controller, when the card has been destroyed or when it
// is hidden, so a message that has gone away is not reported as current. The card is held weakly
// and has to be locked before use.
std::string ClientWorld::Notification() {
    auto* boxes = Brenvo::Controllers::MessageBoxesController::Instance;
    if (!boxes) return "";
    auto card = boxes->PreloadInstance.lock();
    if (!card || !card->ActiveInHierarchy()) return "";
    Engine::Object* text = card->FindDeep("Text");
    return text ? text->GetComponent<Engine::Text>()->text : "";
}

std::string ClientWorld::BoxText() {
    auto* boxes = Brenvo::Controllers::MessageBoxesController::Instance;
    if (!boxes) return "";
    auto box = boxes->MessageInstance.lock();
    if (!box || !box->ActiveInHierarchy()) return "";
    Engine::Object* text = box->FindDeep("Text");
    return text ? text->GetComponent<Engine::Text>()->text : "";
}

// Needs a device without an account, since a signed-in one goes straight to the menu. Unlike
// PlayerDevice, it goes through the form and so through its local checks, and leaves the run open
// in MainScene.
void ClientWorld::SignUpThroughScreens(const std::string& userName, const std::string& password) {
    ASSERT_TRUE(RunUntil([&] { return Shown("Canvas/PrivacyPage/Panel"); }));
    Press("AcceptBtn");
    ASSERT_TRUE(RunUntil([&] { return Shown("Canvas/SignUp&SingInPage/Panel"); }));
    Type("Username", userName);
    Type("Password", password);
    Type("RePassword", password);
    Press("RegisterLoginBtn");
    ASSERT_TRUE(WaitForScene("MainScene", 60)) << "scene: " << Rt().ActiveSceneName();
}

// Expects the main menu to be open. It returns right after pressing the level, so the caller has
// to wait for GameScene.
void ClientWorld::OpenFirstLevel() {
    Press("OfflineBtn");
    EXPECT_TRUE(WaitForScene("OfflineScene"));
    EXPECT_TRUE(RunUntil([&] { return Rt().Find("chapter-1") != nullptr; }));
    Press("chapter-1");
    EXPECT_TRUE(RunUntil([&] { return Rt().Find("ch1-lvl1") != nullptr; }));
    Press("ch1-lvl1");
}

// Waits for the sign-up page, then creates the account and logs in by direct requests instead of
// the form. The login leaves the account on the device, so the next Start on it goes to the menu.
// The run is stopped before returning, and the caller must start its own.
Device ClientWorld::PlayerDevice(const std::string& userName, const std::string& password) {
    Device device;
    Start(device);
    EXPECT_TRUE(RunUntil([&] { return Shown("Canvas/PrivacyPage/Panel"); }));
    Press("AcceptBtn");
    EXPECT_TRUE(RunUntil([&] { return Shown("Canvas/SignUp&SingInPage/Panel"); }));
    Brenvo::Models::User user(userName, password, "test-1", 1, 0, Brenvo::Enums::ServerGender::Male);
    EXPECT_EQ(Await(UserApiRequests::CreateUser(user)), Brenvo::Enums::CreateUserResult::Success);
    EXPECT_EQ(Await(UserApiRequests::LoginUser(userName, password)), Brenvo::Enums::LoginResult::Success);
    Stop();
    return device;
}

// The extra settings are JSON members without a leading comma, such as "name": 1, and are added
// after the two fixed ones. The file is written anew, so extras from an earlier restart are gone.
// The client is stopped too; the next Start picks up the new server's addresses.
void ClientWorld::RestartServer(const std::string& extraSettings) {
    Stop();
    server->Stop();
    std::ofstream(serverData.File("server.json"))
        << R"({"passwordHashIterations": 1000, "startingCoins": )" << StartingCoins
        << (extraSettings.empty() ? "" : ", " + extraSettings) << "}";
    BrenvoServer::ServerOptions options = server->Options();
    server = BrenvoTest::MakeTestServer(options);
    server->Start();
}

// Uses two runs: PlayerDevice's, which creates the account, and a new one that goes straight to
// the menu. Keep the returned Device if the test has to restart on the same phone.
Device ClientWorld::InMainMenu(const std::string& userName) {
    Device device = PlayerDevice(userName);
    Start(device);
    EXPECT_TRUE(WaitForScene("MainScene"));
    Settle();
    return device;
}

void ClientWorld::SetMeta(const std::string& key, const std::string& value) {
    Settle();
    EXPECT_TRUE(Await(UserApiRequests::EditMetaData(key, value))) << key;
}

void ClientWorld::GiveCoins(int amount) {
    Settle();
    // The service adds coins only as a reward it knows, up to what the reward pays: slot prizes here.
    if (amount <= 0) {
        EXPECT_TRUE(Await(UserApiRequests::EditCoin("test", amount)));
        return;
    }
    // Pays in slices of at most 1000: 2500 goes out as 1000, 1000 and 500, after which left is
    // negative and the loop ends. Zero and negative amounts have already returned through the
    // branch above.
    for (int left = amount; left > 0; left -= 1000)
        EXPECT_TRUE(Await(UserApiRequests::EditCoin("ست شدن اشکال در کازینو ماشین", std::min(left, 1000))));
}

// The "<absent>" marker keeps a key that doesn't exist apart from one stored with an empty value.
std::string ClientWorld::Meta(const std::string& key) {
    Settle();
    return Await(UserApiRequests::GetUserMeta(key)).value_or("<absent>");
}

// Asks the service rather than reading the coin label, so it shows what was really booked. -1
// means no record came back.
int ClientWorld::ServiceCoins() {
    Settle();
    const auto record = Await(UserApiRequests::GetUserInfo(false));
    return record ? record->Coin : -1;
}

int64_t ClientWorld::AccountId() {
    Settle();
    return Await(UserApiRequests::GetMyId());
}

}  // namespace AppTest
