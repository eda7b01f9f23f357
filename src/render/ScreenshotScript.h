#pragma once
// A short scripted flow for headless screenshots: one step per line, run against the live scene the
// way a player would act, on the engine's virtual clock, with real time pumped between frames so
// network replies arrive.
//
//   scene NAME          load a scene
//   press NAME          press a button or toggle (object name or path), as UiDriver does
//   tap NAME            tap the object's centre through the window's hit-testing
//   type NAME TEXT      type TEXT (the rest of the line) into an input field, replacing its text
//   toggle NAME         flip a toggle
//   key back|enter|backspace
//   wait SECONDS        let game time pass
//   until NAME [SECONDS]  run until an object or a scene of that name is shown (real-time limit, default 10)
//   shot FILE           save a screenshot (PNG)
// Blank lines and lines starting with "#" are skipped.

#include <istream>
#include <string>
#include <vector>

namespace Engine {
class Runtime;
}

namespace Render {

class SceneRenderer;

struct ScriptStep {
    int line = 0;
    std::string verb;
    std::string name;  // the first argument
    std::string rest;  // the rest of the line after the first argument
};

class ScreenshotScript {
public:
    // Throws std::runtime_error naming the line for an unknown step or a missing argument.
    static std::vector<ScriptStep> Parse(std::istream& in);
    static std::vector<ScriptStep> ParseFile(const std::string& path);

    ScreenshotScript(Engine::Runtime& runtime, SceneRenderer& renderer);

    // Lets the current scene settle: a couple of seconds of game time with real time pumped.
    void Settle(double seconds = 2.0);
    // Runs the steps in order; throws std::runtime_error naming the line of the step that failed. The
    // steps stop where the game quits, as the window does: returns the line of the step after which it
    // quit, 0 when it did not.
    int Run(const std::vector<ScriptStep>& steps);
    // Draws the scene and saves it; false (logged) when the file cannot be written.
    bool Shot(const std::string& path);

private:
    void Step(const ScriptStep& step);
    void Frames(double seconds);
    void Frame();

    Engine::Runtime& runtime_;
    SceneRenderer& renderer_;
};

}  // namespace Render
