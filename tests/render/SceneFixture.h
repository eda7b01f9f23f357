#pragma once
// A fresh engine runtime with a headless 540 x 960 window and a scene renderer over it, plus helpers
// to build small object trees, tap and type as the window would, and read back drawn pixels.

#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/Runtime.h"
#include "render/SceneRenderer.h"
#include "render/Window.h"

namespace RenderTest {

class SceneFixture : public ::testing::Test {
public:
    SceneFixture();
    ~SceneFixture() override;

    // A root stretched over the whole screen, tagged "Canvas".
    Engine::Object* Canvas();
    // A child placed by anchors only (fractions of the parent, y up as in scene files).
    Engine::Object* Add(Engine::Object* parent, const std::string& name, float x0, float y0, float x1,
                        float y1);
    Engine::Object* AddImage(Engine::Object* parent, const std::string& name, float x0, float y0, float x1,
                             float y1, Engine::Color color);
    Engine::Object* AddButton(Engine::Object* parent, const std::string& name, float x0, float y0, float x1,
                              float y1, int* clicks);

    // One engine frame of `seconds`, then a drawing of it.
    void Frame(float seconds = 1.0f / 60);
    // The centre of what was drawn for `object`, in design units.
    void CentreOf(const Engine::Object* object, float& x, float& y) const;
    // Pointer down and up at a point (design units), as the window reports them.
    void Tap(float x, float y);
    void Tap(const Engine::Object* object);
    void Send(Render::InputEvent::Type type, const std::string& text = "");
    // The colour drawn at a point in design units.
    SDL_Color Pixel(float x, float y) const;
    static bool Near(SDL_Color a, Engine::Color b, int tolerance = 8);
    void DestroyAll();

    std::string dataDir;
    std::unique_ptr<Engine::Runtime> runtime;
    std::unique_ptr<Render::Window> window;
    std::unique_ptr<Render::SceneRenderer> renderer;
};

}  // namespace RenderTest
