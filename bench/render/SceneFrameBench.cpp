// The cost of drawing a duel screen, as ratios against baselines measured in the same run:
// - a steady frame of the duel screen (its layout, the keyboard, 20 word cards in the two columns)
//   against an empty frame (clearing and presenting the window only): what a frame costs over the floor;
// - the same screen when every text must be shaped again (cache emptied each frame) against the
//   steady frame: texts that did not change are not shaped again, so the steady frame is far cheaper.
// - a frame in which the turn timer's bar moves, against the empty frame: only the bar is drawn again.
// The steady frame also reports how many texts it shaped (it should be none); the renderer keeps the
// last frame and draws again only what changed.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/Log.h"
#include "engine/Paths.h"
#include "engine/Runtime.h"
#include "engine/Strings.h"
#include "engine/Template.h"
#include "engine/Ui.h"
#include "render/SceneRenderer.h"
#include "render/Window.h"

namespace {

const char* const kWords[] = {"سلام",  "مداد",    "دریا",  "آسمان", "نان",   "نور",  "رود",
                              "دوست",  "تابستان", "نارنج", "جنگل",  "لانه",  "هوا",  "اسب",
                              "باران", "نقاش",    "شیر",   "رنگ",   "گلدان", "نوروز"};

struct DuelScreen {
    DuelScreen() {
        Engine::Log::SetStderrEnabled(false);
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        Engine::Paths::SetAssetsPath(BRENVO_BUILD_ASSETS_DIR);
        Render::WindowOptions options;
        options.headless = true;
        window = std::make_unique<Render::Window>(options);
        renderer = std::make_unique<Render::SceneRenderer>(*window);
    }
    ~DuelScreen() {
        renderer.reset();
        window.reset();
    }

    // One whole frame: drawing, and presenting, which is where the renderer does its queued work.
    void Frame() {
        renderer->Draw();
        window->Present();
    }

    // The duel screen's layout as the scene file gives it, with the start cover lifted and 20 cards.
    void Build() {
        runtime.LoadScene("GameScene");
        if (Engine::Object* cover = runtime.Find("Canvas/StartingGame/Cover")) cover->SetActive(false);
        if (Engine::Object* wait = runtime.Find("WaitOverlay")) wait->SetActive(false);
        Engine::Object* mine = runtime.FindAllByName("MineTextHolder").at(0);
        Engine::Object* other = runtime.FindAllByName("OtherTextHolder").at(0);
        for (int i = 0; i < 20; ++i) {
            const bool isMine = i % 2 == 0;
            const Engine::Template* tmpl = runtime.FindTemplate(isMine ? "MineWordCard" : "OtherWordCard");
            Engine::Object* card = runtime.Instantiate(*tmpl, isMine ? mine : other);
            card->Find("Word")->GetComponent<Engine::Text>()->text = kWords[i];
            std::string point = "+";
            point += std::to_string(Engine::Utf8ToUtf16(kWords[i]).size());
            card->Find("Point")->GetComponent<Engine::Text>()->text = point;
        }
        runtime.Frame(1.0f / 60);
    }

    Engine::Runtime runtime;
    std::unique_ptr<Render::Window> window;
    std::unique_ptr<Render::SceneRenderer> renderer;
};

template <typename F>
double SecondsPer(int repeats, F&& f) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < repeats; ++i) f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / repeats;
}

void BM_DuelFrameAgainstEmptyFrame(benchmark::State& state) {
    DuelScreen screen;
    const double empty = SecondsPer(50, [&] { screen.Frame(); });
    screen.Build();
    screen.Frame();  // shapes and rasterises once
    const size_t missesBefore = screen.renderer->Shaper().CacheStats().misses;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) screen.Frame();
    const double steady = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                          static_cast<double>(state.iterations());
    state.counters["steady_over_empty"] = steady / empty;
    state.counters["texts_shaped_per_frame"] =
        static_cast<double>(screen.renderer->Shaper().CacheStats().misses - missesBefore) /
        static_cast<double>(state.iterations());
    state.counters["objects_drawn"] = static_cast<double>(screen.renderer->DrawnCount());
}
BENCHMARK(BM_DuelFrameAgainstEmptyFrame)->Unit(benchmark::kMicrosecond);

void BM_TimerFrameAgainstEmptyFrame(benchmark::State& state) {
    DuelScreen screen;
    const double empty = SecondsPer(50, [&] { screen.Frame(); });
    screen.Build();
    screen.Frame();
    Engine::Slider* timer = screen.runtime.Find("WordTimer")->GetComponent<Engine::Slider>();
    timer->maxValue = 1000;
    float value = 1000;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        value = value <= 1 ? 1000 : value - 1;
        timer->SetValue(value);
        screen.Frame();
    }
    const double ticking = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                           static_cast<double>(state.iterations());
    state.counters["timer_over_empty"] = ticking / empty;
}
BENCHMARK(BM_TimerFrameAgainstEmptyFrame)->Unit(benchmark::kMicrosecond);

void BM_ReshapedFrameAgainstSteadyFrame(benchmark::State& state) {
    DuelScreen screen;
    screen.Build();
    screen.Frame();
    const double steady = SecondsPer(50, [&] { screen.Frame(); });
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        screen.renderer->Shaper().ClearCache();
        screen.Frame();
    }
    const double reshaped = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                            static_cast<double>(state.iterations());
    state.counters["reshaped_over_steady"] = reshaped / steady;
}
BENCHMARK(BM_ReshapedFrameAgainstSteadyFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
