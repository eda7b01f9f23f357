/*
 * Gives each test its own engine, headless window and renderer over a temporary data folder, and
 * drives them as the real window would. Trees are built with the Add helpers, then Frame advances
 * the runtime and draws. DrawnRect, CentreOf and Pixel describe the last drawing, so they need a
 * Frame first. Tap and Send only hand events to the renderer, and their effects show after the
 * next Frame. Points are in design units with y down, while anchors are fractions with y up.
 */
#include "SceneFixture.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "engine/Dispatcher.h"
#include "engine/Log.h"
#include "engine/Paths.h"
#include "engine/Prefs.h"
#include "engine/RectTransform.h"
#include "engine/Template.h"
#include "engine/Ui.h"

namespace RenderTest {

SceneFixture::SceneFixture() {
    Engine::Log::SetStderrEnabled(false);
    std::random_device r;
    // The random number keeps test runs, parallel ones included, from sharing saved state.
    dataDir = (std::filesystem::temp_directory_path() / ("brenvo-render-" + std::to_string(r()))).string();
    std::filesystem::create_directories(dataDir);
    // These settings are process-wide and outlive a fixture, so they are reset before the runtime
    // exists. The path goes first, so that what is reloaded afterwards belongs to the new folder.
    Engine::Paths::SetPersistentDataPath(dataDir);
    Engine::Prefs::Reload();
    Engine::Template::ReloadShared();
    Engine::Dispatcher::Main().Clear();
    runtime = std::make_unique<Engine::Runtime>();
    Render::WindowOptions options;
    options.headless = true;
    window = std::make_unique<Render::Window>(options);
    renderer = std::make_unique<Render::SceneRenderer>(*window);
}

SceneFixture::~SceneFixture() {
    // Explicit resets, because members would otherwise outlive this body, and the queue and the
    // folder must go after their users. The renderer goes before the window it was built over.
    renderer.reset();
    window.reset();
    runtime.reset();
    Engine::Dispatcher::Main().Clear();
    // With an error code a failed removal is ignored; the throwing overload could end the process
    // from a destructor.
    std::error_code ec;
    std::filesystem::remove_all(dataDir, ec);
}

Engine::Object* SceneFixture::Canvas() {
    Engine::Object* canvas = runtime->CreateObject("Canvas");
    canvas->SetTag("Canvas");
    canvas->rect()->Stretch();
    return canvas;
}

Engine::Object* SceneFixture::Add(Engine::Object* parent, const std::string& name, float x0, float y0,
                                  float x1, float y1) {
    // A null parent makes a new root.
    Engine::Object* o = parent ? parent->AddChild(name).get() : runtime->CreateObject(name);
    Engine::RectTransform* r = o->rect();
    r->anchorMin = {x0, y0};
    r->anchorMax = {x1, y1};
    r->offsetMin = {0, 0};
    r->offsetMax = {0, 0};
    return o;
}

Engine::Object* SceneFixture::AddImage(Engine::Object* parent, const std::string& name, float x0, float y0,
                                       float x1, float y1, Engine::Color color) {
    Engine::Object* o = Add(parent, name, x0, y0, x1, y1);
    o->AddComponent<Engine::Image>()->color = color;
    return o;
}

Engine::Object* SceneFixture::AddButton(Engine::Object* parent, const std::string& name, float x0, float y0,
                                        float x1, float y1, int* clicks) {
    Engine::Object* o = AddImage(parent, name, x0, y0, x1, y1, {0.2f, 0.4f, 0.9f, 1});
    // The counter is captured as a raw pointer, so it must not be null and must outlive the
    // button.
    o->AddComponent<Engine::Button>()->onClick.AddListener([clicks] { ++*clicks; });
    return o;
}

void SceneFixture::Frame(float seconds) {
    runtime->Frame(seconds);
    renderer->Draw();
}

void SceneFixture::CentreOf(const Engine::Object* object, float& x, float& y) const {
    const auto rect = renderer->DrawnRect(object);
    // A failed ASSERT returns only from this function: x and y keep their values and the caller
    // goes on.
    ASSERT_TRUE(rect.has_value()) << object->Path() << " was not drawn";
    window->ToDesign(rect->x + rect->w / 2, rect->y + rect->h / 2, x, y);
}

void SceneFixture::Tap(float x, float y) {
    Render::InputEvent e;
    e.type = Render::InputEvent::Type::PointerDown;
    e.x = x;
    e.y = y;
    renderer->HandleEvent(e);
    e.type = Render::InputEvent::Type::PointerUp;
    renderer->HandleEvent(e);
}

void SceneFixture::Tap(const Engine::Object* object) {
    float x = 0, y = 0;
    CentreOf(object, x, y);
    Tap(x, y);
}

void SceneFixture::Send(Render::InputEvent::Type type, const std::string& text) {
    Render::InputEvent e;
    e.type = type;
    e.text = text;
    renderer->HandleEvent(e);
}

SDL_Color SceneFixture::Pixel(float x, float y) const {
    // Only the corner is used. A design unit is half a pixel in this window, so the converted size
    // could round to nothing.
    const SDL_Rect at = window->ToPixels(Render::DesignRect{x, y, 1, 1});
    SDL_Rect one{at.x, at.y, 1, 1};
    uint32_t pixel = 0;
    SDL_RenderReadPixels(window->Renderer(), &one, SDL_PIXELFORMAT_ARGB8888, &pixel, 4);
    // Each cast keeps the low byte: 0xFF336699 gives red 0x33, green 0x66 and blue 0x99. Alpha is
    // reported as 255 whatever was read.
    return {static_cast<uint8_t>(pixel >> 16), static_cast<uint8_t>(pixel >> 8), static_cast<uint8_t>(pixel),
            255};
}

// Compares each channel with an inclusive tolerance and ignores alpha: 0.4 becomes 102, so the
// default accepts 94 to 110.
bool SceneFixture::Near(SDL_Color a, Engine::Color b, int tolerance) {
    const auto byte = [](float v) { return static_cast<int>(std::lround(v * 255)); };
    return std::abs(a.r - byte(b.r)) <= tolerance && std::abs(a.g - byte(b.g)) <= tolerance &&
           std::abs(a.b - byte(b.b)) <= tolerance;
}

void SceneFixture::DestroyAll() {
    for (const auto& root : runtime->Roots()) runtime->Destroy(root.get());
    // Queued work may still refer to the destroyed objects, so it is dropped before the empty
    // scene is drawn.
    Engine::Dispatcher::Main().Clear();
    renderer->Draw();
}

}  // namespace RenderTest
