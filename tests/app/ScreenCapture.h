#pragma once
// The running client drawn as the window draws it, headless (the offscreen video driver): where things
// went on the screen, and pictures of screens for people to look at. Pictures are written only when
// BRENVO_SCREENSHOTS names a folder (the README's screenshots come from such a run).

#include <SDL_rect.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Engine {
class Object;
}

namespace Render {
class SdlRuntime;
class Window;
class SceneRenderer;
}  // namespace Render

namespace AppTest {

class ScreenCapture {
public:
    ScreenCapture();
    ~ScreenCapture();
    bool Ok() const;

    // Draws the current scene once.
    void Draw();
    // Where `object` went in the last drawing, in window pixels.
    std::optional<SDL_Rect> DrawnRect(const Engine::Object* object) const;
    int Width() const;
    int Height() const;

    // Draws `frames` times with `step` (a frame of the client's clock) between the drawings, so panels
    // that slide in come to rest, then writes FOLDER/NAME.png when BRENVO_SCREENSHOTS is set.
    void Save(const std::string& name, const std::function<void()>& step, int frames = 20);

private:
    std::unique_ptr<Render::SdlRuntime> sdl_;
    std::unique_ptr<Render::Window> window_;
    std::unique_ptr<Render::SceneRenderer> renderer_;
};

}  // namespace AppTest
