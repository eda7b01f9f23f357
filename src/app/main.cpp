// The game client: a window that runs the game's scenes on the real clock, or, with --screenshot, a
// headless run that draws a scene (after an optional scripted flow) into a PNG.

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "api/GameConfig.h"
#include "app/AllScenes.h"
#include "app/PeerServices.h"
#include "engine/Audio.h"
#include "engine/Log.h"
#include "engine/Paths.h"
#include "engine/Runtime.h"
#include "render/EngineAudioBackend.h"
#include "render/SceneRenderer.h"
#include "render/ScreenshotScript.h"
#include "render/Window.h"

namespace {

// Set by the signal handler and read by RunWindow before each frame, so an interrupt leaves the
// loop through the same clean-up as closing the window.
std::atomic<bool> stopRequested{false};

// A signal can arrive in the middle of any call, so the handler only sets the atomic flag; logging
// or freeing memory here could deadlock or corrupt state.
void OnStopSignal(int) { stopRequested = true; }

// Raw command-line values. An empty string, port 0 and slot -1 mean that the option was not given;
// the range checks in main refuse those numbers from the user, so they cannot be mistaken for a
// choice.
struct Options {
    std::string dataDir;
    std::string configFile;
    std::string apiUrl;
    std::string rtcHost;
    int rtcPort = 0;
    int rtcApiPort = 0;
    std::string screenshot;
    std::string script;
    int windowSlot = -1;
};

// Copies only the options that were given and leaves the others unset. With --rtc-port 9000 alone,
// rtcPort becomes 9000 and the other four fields are not touched.
Brenvo::ConfigOverrides OverridesFrom(const Options& o) {
    Brenvo::ConfigOverrides overrides;
    if (!o.configFile.empty()) overrides.configFile = o.configFile;
    if (!o.apiUrl.empty()) overrides.apiUrl = o.apiUrl;
    if (!o.rtcHost.empty()) overrides.rtcHost = o.rtcHost;
    if (o.rtcPort > 0) overrides.rtcPort = o.rtcPort;
    if (o.rtcApiPort > 0) overrides.rtcApiPort = o.rtcApiPort;
    return overrides;
}

// The window on the real clock at about 60 frames a second, until it is closed or the game quits.
void RunWindow(Engine::Runtime& runtime, Render::Window& window, Render::SceneRenderer& renderer) {
    using Clock = std::chrono::steady_clock;
    // One sixtieth of a second in whole microseconds. It only paces the loop; the game is given
    // the measured time.
    constexpr auto kFrame = std::chrono::microseconds(16667);
    auto last = Clock::now();
    while (!runtime.quitRequested && !stopRequested) {
        bool closed = false;
        // HandleEvent stands left of the || so that it runs for each event even after one has
        // asked to close; with the operands swapped, the rest of the queue would not reach the
        // renderer.
        for (const Render::InputEvent& event : window.PollEvents())
            closed = !renderer.HandleEvent(event) || closed;
        if (closed) break;
        const auto now = Clock::now();
        // A long stall (a dragged window, a debugger) must not leap the game clock ahead.
        const float dt = std::min(0.1f, std::chrono::duration<float>(now - last).count());
        // Measured from frame start to frame start, so dt includes drawing and sleeping. After a
        // stall of 2 s the game advances 0.1 s and the other 1.9 s are dropped, not caught up
        // later.
        last = now;
        runtime.Frame(dt);
        renderer.Draw();
        window.Present();
        const auto spent = Clock::now() - now;
        // A frame that took 10 ms sleeps about 6.7 ms; one that took 20 ms does not sleep, and the
        // next dt carries the longer time.
        if (spent < kFrame) std::this_thread::sleep_for(kFrame - spent);
    }
}

// Returns the exit status: 0 when the picture was saved, 1 when a step threw or the file could not
// be written. A game that quits early is only reported on stderr; the picture is still taken and
// can still give 0.
int RunScreenshot(Engine::Runtime& runtime, Render::SceneRenderer& renderer, const Options& o) {
    Render::ScreenshotScript script(runtime, renderer);
    try {
        std::vector<Render::ScriptStep> steps;
        if (!o.script.empty()) steps = Render::ScreenshotScript::ParseFile(o.script);
        script.Settle();
        // The window closes when the game quits; the steps after that are not run.
        if (const int quitAt = script.Run(steps); quitAt > 0)
            std::cerr << "brenvo: the game quit after script line " << quitAt << "\n";
        else if (runtime.quitRequested)
            std::cerr << "brenvo: the game quit before the script ran\n";
        script.Settle(0.5);
    } catch (const std::exception& e) {
        // The picture of where the flow stopped helps more than the message alone.
        std::cerr << "brenvo: " << e.what() << "\n";
        // The result is not checked because the run has already failed and returns 1 either way.
        script.Shot(o.screenshot);
        return 1;
    }
    if (!script.Shot(o.screenshot)) {
        std::cerr << "brenvo: cannot save the screenshot " << o.screenshot << "\n";
        return 1;
    }
    return 0;
}

}  // namespace

// Exits with 2 for bad arguments or configuration, 1 when the window, the scene or the screenshot
// fails, and 0 otherwise. The set-up order matters: paths before the log, overrides before the
// runtime and its scenes, the window before the renderer that draws into it.
int main(int argc, char** argv) {
    CLI::App app{"Brenvo: a Persian word-chain duel."};
    Options o;
    app.add_option("--data-dir", o.dataDir, "Folder for the stored settings, the word list and the log");
    app.add_option("--config", o.configFile, "Configuration record to use instead of the shipped one")
        ->check(CLI::ExistingFile);
    app.add_option("--api-url", o.apiUrl, "Base address of the web service");
    app.add_option("--rtc-host", o.rtcHost, "Host of the realtime server");
    app.add_option("--rtc-port", o.rtcPort, "TCP port of the realtime server")->check(CLI::Range(1, 65535));
    app.add_option("--rtc-api-port", o.rtcApiPort, "HTTP port of the realtime server")
        ->check(CLI::Range(1, 65535));
    CLI::Option* shot = app.add_option("--screenshot", o.screenshot,
                                       "Draw the start scene headless after it settles and save it as a PNG");
    app.add_option("--script", o.script, "Steps to run before the screenshot (see README)")
        ->needs(shot)
        ->check(CLI::ExistingFile);
    app.add_option("--window-slot", o.windowSlot,
                   "Place the window left (0) or right (1) of a pair side by side, for two players")
        ->check(CLI::Range(0, 1));
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        // CallForHelp derives from ParseError, so it has to be caught first; otherwise --help
        // would be reported as an error with status 2.
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::cerr << "brenvo: " << e.what() << "\n";
        return 2;
    }

    const bool headless = !o.screenshot.empty();
    // Must be set before the audio backend is created. The final 0 keeps a driver that the
    // environment already names.
    if (headless) setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (!o.dataDir.empty()) Engine::Paths::SetPersistentDataPath(o.dataDir);
    // Opened after the data folder is set, because the log's path is built from it.
    Engine::Log::OpenFile(Engine::Paths::PersistentDataPath() + "/brenvo.log");
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);
    try {
        Brenvo::GameConfig::SetOverrides(OverridesFrom(o));
    } catch (const std::exception& e) {
        std::cerr << "brenvo: " << e.what() << "\n";
        return 2;
    }

    Engine::Runtime runtime;
    Brenvo::App::RegisterAllScenes();

    Render::WindowOptions windowOptions;
    windowOptions.headless = headless;
    windowOptions.slot = o.windowSlot;
    Render::Window window(windowOptions);
    // Tested before Ok() so that a missing display gets its own message with the way round it,
    // instead of the general one that points to the log.
    if (window.NoDisplay()) {
        std::cerr << "brenvo: no display to open the window on (DISPLAY and WAYLAND_DISPLAY are unset); "
                     "--screenshot draws without one\n";
        return 1;
    }
    if (!window.Ok()) {
        std::cerr << "brenvo: cannot open the window (see " << Engine::Paths::PersistentDataPath()
                  << "/brenvo.log)\n";
        return 1;
    }
    auto audio = std::make_shared<Render::EngineAudioBackend>();
    Engine::Audio::SetBackend(audio);

    int status = 0;
    {
        // Textures belong to the window's renderer: the scene renderer goes first.
        Render::SceneRenderer renderer(window);
        try {
            runtime.LoadScene("Loading");
        } catch (const std::exception& e) {
            std::cerr << "brenvo: " << e.what() << "\n";
            // A failed load is recorded rather than returned, so the connection and audio clean-up
            // below still runs.
            status = 1;
        }
        if (status == 0) {
            if (headless) {
                status = RunScreenshot(runtime, renderer, o);
            } else {
                RunWindow(runtime, window, renderer);
            }
        }
        Brenvo::Peers::CloseRealtimeConnection();
    }
    // The game's own objects may still stop sounds as they go; they go silently.
    Engine::Audio::SetBackend(nullptr);
    // Gives up main's own reference, so the backend does not have to wait for the end of main,
    // where the window and then the runtime are destroyed.
    audio.reset();
    return status;
}
