// brenvo-stream-demo: two or more clients each move a ball that the others see, through brenvo-server's
// UDP relay.
//   brenvo-stream-demo [--host H] [--rtc-port N] [--rtc-api-port N] [--udp-port N] [--channel NAME]
//                      [--stream transform|body] [--dim 2|3] [--tick-rate N] [--seconds S]
//                      [--print-datagrams N] [--window [--screenshot FILE]]
// Headless it prints, once a second, how far each remote copy trails its sender; with --window it also
// draws the local ball (blue) and the copies (orange).
#include <CLI/CLI.hpp>
#include <chrono>
#include <csignal>
#include <iostream>
#include <thread>

#include "engine/Log.h"
#include "engine/Runtime.h"
#include "render/SceneRenderer.h"
#include "render/Window.h"
#include "tools/streamdemo/DemoSession.h"

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void OnSignal(int) { stopRequested = 1; }

// Frames on the real clock at about 60 a second; `draw` runs after each frame.
template <typename Draw>
void Run(StreamDemo::DemoSession& session, Draw&& draw) {
    using Clock = std::chrono::steady_clock;
    constexpr auto kFrame = std::chrono::microseconds(16667);
    auto last = Clock::now();
    while (!stopRequested && !session.Finished()) {
        const auto now = Clock::now();
        // No cap on the step: the path follows server time, so the game clock must not fall behind it.
        session.Frame(std::chrono::duration<float>(now - last).count());
        last = now;
        if (!draw()) break;
        const auto spent = Clock::now() - now;
        if (spent < kFrame) std::this_thread::sleep_for(kFrame - spent);
    }
}

}  // namespace

int main(int argc, char** argv) {
    StreamDemo::DemoOptions o;
    CLI::App app{"Object streaming between clients through the realtime server's UDP relay",
                 "brenvo-stream-demo"};
    app.add_option("--host", o.host, "the realtime server's address")->capture_default_str();
    app.add_option("--rtc-port", o.rtcPort, "its TCP port")
        ->capture_default_str()
        ->check(CLI::Range(1, 65535));
    app.add_option("--rtc-api-port", o.rtcApiPort, "its HTTP port")
        ->capture_default_str()
        ->check(CLI::Range(1, 65535));
    app.add_option("--udp-port", o.udpPort, "its UDP relay port")
        ->capture_default_str()
        ->check(CLI::Range(1, 65535));
    app.add_option("--channel", o.channel, "the stream channel, 5 characters")
        ->capture_default_str()
        ->check([](const std::string& s) {
            return s.size() == 5 ? std::string() : std::string("channel name must have 5 characters");
        });
    std::string stream = "transform";
    app.add_option("--stream", stream, "transform or body")
        ->capture_default_str()
        ->check(CLI::IsMember({"transform", "body"}));
    int dim = 2;
    app.add_option("--dim", dim, "2 or 3")->capture_default_str()->check(CLI::IsMember({2, 3}));
    app.add_option("--tick-rate", o.tickRate, "datagrams a second")
        ->capture_default_str()
        ->check(CLI::Range(1, 60));
    app.add_option("--seconds", o.seconds, "stop after this long (0: until interrupted)")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--print-datagrams", o.printDatagrams, "print the first N datagrams received")
        ->check(CLI::NonNegativeNumber);
    bool window = false;
    std::string screenshot;
    app.add_flag("--window", window, "draw both balls in a window");
    app.add_option("--screenshot", screenshot, "with --window: save the last frame as a PNG")
        ->needs("--window");
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::cerr << "brenvo-stream-demo: " << e.what() << "\n";
        return 2;
    }
    o.body = stream == "body";
    o.space = dim == 3;

    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    Engine::Log::SetStderrEnabled(false);
    try {
        Engine::Runtime runtime;
        StreamDemo::DemoSession session(runtime, o, std::cout);
        session.Start();
        if (!window) {
            Run(session, [] { return true; });
        } else {
            Render::WindowOptions options;
            options.title = "brenvo-stream-demo " + session.Id();
            options.headless = !screenshot.empty();  // software drawing, as the client's screenshots
            Render::Window view(options);
            if (!view.Ok()) throw std::runtime_error("the window could not be opened");
            Render::SceneRenderer renderer(view);
            Run(session, [&] {
                for (const Render::InputEvent& event : view.PollEvents())
                    if (!renderer.HandleEvent(event)) return false;
                renderer.Draw();
                view.Present();
                return true;
            });
            if (!screenshot.empty()) {
                renderer.Draw();
                if (!view.SaveScreenshot(screenshot))
                    throw std::runtime_error("could not save " + screenshot);
            }
        }
        session.PrintSummary();
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "brenvo-stream-demo: " << e.what() << "\n";
        return 1;
    }
}
