#pragma once
// The headless client against our own server: brenvo-server hosted in-process on free ports over a
// fresh SQLite database, and the game client started scene by scene on the engine's virtual clock, one
// "process" at a time. A Device is a phone's data folder; Start begins a run of the client on it (a
// new Runtime, the run's static state reset, the first scene "Loading"), Stop ends it.
//
// Players act through the screens: Press, Type and Shown take object names or paths, as UiDriver does.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "EngineFixture.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/Task.h"
#include "server/host/ServerHost.h"

namespace AppTest {

struct Device {
    std::shared_ptr<EngineTest::TempDir> dir = std::make_shared<EngineTest::TempDir>();
    std::string Path(const std::string& name) const { return dir->path() + name; }
};

class ClientWorld : public ::testing::Test {
protected:
    static constexpr int StartingCoins = 750;

    ClientWorld();
    ~ClientWorld() override;

    // --- runs of the client
    struct RunOptions {
        std::optional<int> rtcPort;  // another realtime port (e.g. one nobody listens on)
        bool ignoreCheckUpdate = true;
        std::optional<std::string> apiUrl;
    };
    void Start(const Device& device, RunOptions options);
    void Start(const Device& device) { Start(device, RunOptions{}); }
    void Stop();
    bool Running() const { return runtime_ != nullptr; }
    Engine::Runtime& Rt() { return *runtime_; }

    // Frames of 1/30 s of game time until `done` holds; while HTTP requests are in flight the clock
    // waits for them. False when `gameSeconds` of game time (or 60 s of real time) pass first.
    bool RunUntil(const std::function<bool()>& done, double gameSeconds = 30);
    void RunFor(double gameSeconds);
    bool WaitForScene(const std::string& scene, double gameSeconds = 30);
    // Finishes the fire-and-forget requests without moving game time.
    void Settle();
    template <typename T>
    T Await(Engine::Task<T> task) {
        return Engine::RunToCompletion(std::move(task), 30);
    }

    // --- the player's taps
    void Press(const std::string& nameOrPath);
    void Type(const std::string& nameOrPath, const std::string& text);
    bool Shown(const std::string& nameOrPath);
    std::string TextOf(const std::string& nameOrPath);
    bool Logged(const std::string& fragment) const;
    // The text of the notification card shown last, "" when none is shown.
    std::string Notification();
    // The text of the message box shown last, "" when none is shown.
    std::string BoxText();

    // The screen drawn after a moment for things to come to rest, written as NAME.png into the folder
    // BRENVO_SCREENSHOTS names (nothing without it).
    void SaveScreenshot(const std::string& name);

    // --- a new player through the screens: privacy page, sign-up page, back to "Loading", main menu
    void SignUpThroughScreens(const std::string& userName, const std::string& password);

    // From the main menu through the campaign screen and chapter 1 to its first level (pressed).
    void OpenFirstLevel();

    // A device whose player has accepted the privacy page and holds an account token (signed up and
    // logged in through the account requests); the run is stopped again.
    Device PlayerDevice(const std::string& userName, const std::string& password = "password-123");
    // Restarts the server over the same data with these members added to its settings.
    void RestartServer(const std::string& extraSettings);

    // A signed-up player's device with the client running in the main menu.
    Device InMainMenu(const std::string& userName);
    // The client's web service address: another one, or the server's again.
    void PointClientAt(const std::string& apiUrl);
    void ReconnectClientToServer();
    // A loopback port nobody listens on (bound once, then released).
    static int UnusedPort();

    // --- what the service holds for the player of the running client
    std::string Meta(const std::string& key);
    void SetMeta(const std::string& key, const std::string& value);
    // Changes the player's balance at the service by `amount`.
    void GiveCoins(int amount);
    int ServiceCoins();
    int64_t AccountId();

    std::string RtcHost() const { return "127.0.0.1"; }
    EngineTest::TempDir serverData;
    std::unique_ptr<BrenvoServer::ServerHost> server;
    Engine::LogCapture log;

private:
    void ResetRunState();
    void Configure(const RunOptions& options);
    RunOptions options_;
    std::unique_ptr<Engine::Runtime> runtime_;
    int64_t clockMs_ = 1'700'000'000'000;  // the world's clock, carried across runs
};

}  // namespace AppTest
