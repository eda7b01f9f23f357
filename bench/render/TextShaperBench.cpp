// Text shaping costs, each as a ratio against a baseline measured in the same run:
// - a cached request against shaping the same text from scratch (the cache must pay for itself);
// - wrapping a paragraph into lines against shaping it on one line (the cost of our line breaking,
//   which measures every candidate line whole).

#include <benchmark/benchmark.h>

#include <chrono>

#include "engine/Log.h"
#include "engine/Paths.h"
#include "render/SdlRuntime.h"
#include "render/TextShaper.h"

namespace {

const char* const kParagraph =
    "هر کلمه باید با آخرین حرف کلمهٔ قبلی شروع شود. "
    "تا پیش از پایان 15 ثانیه کلمه‌ای بفرستید، "
    "وگرنه نوبت به حریف می‌رسد! "
    "امتیاز هر کلمه برابر با تعداد حروف آن است "
    "و برندهٔ بازی کسی است که زودتر به 120 امتیاز برسد.";

struct Setup {
    Setup() {
        Engine::Log::SetStderrEnabled(false);
        Engine::Paths::SetAssetsPath(BRENVO_BUILD_ASSETS_DIR);
    }
    Render::SdlRuntime runtime;
    Render::FontLibrary fonts;
};

Setup& Shared() {
    static Setup setup;
    return setup;
}

Render::TextStyle Style(int wrap) {
    Render::TextStyle s;
    s.size = 40;
    s.wrapWidth = wrap;
    return s;
}

template <typename F>
double SecondsPer(int repeats, F&& f) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < repeats; ++i) f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / repeats;
}

void BM_CachedTextAgainstShaping(benchmark::State& state) {
    Render::TextShaper shaper(Shared().fonts);
    const double shaping = SecondsPer(20, [&] {
        shaper.ClearCache();
        benchmark::DoNotOptimize(shaper.Shape(kParagraph, Style(800)));
    });
    shaper.Shape(kParagraph, Style(800));
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) benchmark::DoNotOptimize(shaper.Shape(kParagraph, Style(800)));
    const double cached = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                          static_cast<double>(state.iterations());
    state.counters["shaping_over_cached"] = shaping / cached;
}
BENCHMARK(BM_CachedTextAgainstShaping);

void BM_WrappedAgainstOneLine(benchmark::State& state) {
    Render::TextShaper shaper(Shared().fonts);
    const int width = static_cast<int>(state.range(0));
    const double oneLine = SecondsPer(10, [&] {
        shaper.ClearCache();
        benchmark::DoNotOptimize(shaper.Shape(kParagraph, Style(0)));
    });
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        shaper.ClearCache();
        benchmark::DoNotOptimize(shaper.Shape(kParagraph, Style(width)));
    }
    const double wrapped = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                           static_cast<double>(state.iterations());
    state.counters["wrapped_over_one_line"] = wrapped / oneLine;
}
BENCHMARK(BM_WrappedAgainstOneLine)->Arg(900)->Arg(400);

}  // namespace
