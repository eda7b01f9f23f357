/*
 * Runs SDL with its offscreen video and dummy audio drivers, opens a headless window and draws the
 * scene into it, so a test can ask where an object landed or save a PNG. The runtime, the window
 * and the renderer are built in that order and released in reverse, since the renderer draws
 * through the window.
 */
#include "ScreenCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "render/SceneRenderer.h"
#include "render/SdlRuntime.h"
#include "render/Window.h"

namespace AppTest {

ScreenCapture::ScreenCapture() {
    // Set before SdlRuntime is built, because SDL reads the driver names when it starts.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    sdl_ = std::make_unique<Render::SdlRuntime>(Render::SdlRuntime::Video);
    Render::WindowOptions options;
    options.headless = true;
    window_ = std::make_unique<Render::Window>(options);
    renderer_ = std::make_unique<Render::SceneRenderer>(*window_);
}

ScreenCapture::~ScreenCapture() {
    renderer_.reset();
    window_.reset();
    sdl_.reset();
}

bool ScreenCapture::Ok() const { return sdl_->Ok() && window_->Ok(); }

void ScreenCapture::Draw() { renderer_->Draw(); }

std::optional<SDL_Rect> ScreenCapture::DrawnRect(const Engine::Object* object) const {
    return renderer_->DrawnRect(object);
}

int ScreenCapture::Width() const { return window_->PixelWidth(); }
int ScreenCapture::Height() const { return window_->PixelHeight(); }

void ScreenCapture::Save(const std::string& name, const std::function<void()>& step, int frames) {
    const char* folder = std::getenv("BRENVO_SCREENSHOTS");
    if (folder == nullptr || *folder == '\0') return;
    for (int i = 0; i < frames; ++i) {
        renderer_->Draw();
        step();
    }
    // Shows the result of the last step: frames = 2 gives three drawings and two steps, and 0
    // gives one drawing.
    renderer_->Draw();
    std::filesystem::create_directories(folder);
    const std::string path = (std::filesystem::path(folder) / (name + ".png")).string();
    EXPECT_TRUE(window_->SaveScreenshot(path)) << path;
}

}  // namespace AppTest
