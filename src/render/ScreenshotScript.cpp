/*
 * Parses a text script into steps and plays them against a live runtime and renderer. Parse checks
 * verbs and missing arguments up front; times and object names are checked only when Step reaches
 * them, and Run adds the script line to whatever Step throws. Steps that act on the scene run at
 * least one frame afterwards, so the next step sees their effect. A tap relies on the hit map of
 * the last drawn frame, so the scene must have been drawn before it.
 */
#include "render/ScreenshotScript.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "engine/Dispatcher.h"
#include "engine/Runtime.h"
#include "engine/UiDriver.h"
#include "render/SceneRenderer.h"

namespace Render {
namespace {

constexpr float kFrameSeconds = 1.0f / 30;
constexpr auto kPumpPerFrame = std::chrono::milliseconds(2);

// Also strips "\r", so scripts with Windows line ends parse the same. A string of blanks gives an
// empty one.
std::string Trim(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return "";
    const size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// The whole word must be a number, so "5s" is refused, as are negative values, NaN and more than
// 3600. A failed conversion ends in the same error as a value out of range.
double Seconds(const std::string& text) {
    try {
        size_t used = 0;
        const double s = std::stod(text, &used);
        if (used == text.size() && s >= 0 && s <= 3600) return s;
    } catch (const std::exception&) {
    }
    throw std::runtime_error("\"" + text + "\" is not a number of seconds");
}

}  // namespace

std::vector<ScriptStep> ScreenshotScript::Parse(std::istream& in) {
    static const char* const kNeedName[] = {"scene", "press", "tap",   "type", "toggle",
                                            "key",   "wait",  "until", "shot"};
    std::vector<ScriptStep> steps;
    std::string raw;
    int line = 0;
    while (std::getline(in, raw)) {
        ++line;
        const std::string text = Trim(raw);
        if (text.empty() || text[0] == '#') continue;
        ScriptStep step;
        step.line = line;
        std::istringstream words(text);
        // Verb and name end at the first blank, so a name cannot contain spaces. "type Field hello
        // world" gives "type", "Field" and the rest "hello world".
        words >> step.verb >> step.name;
        std::getline(words, step.rest);
        step.rest = Trim(step.rest);
        bool known = false;
        for (const char* verb : kNeedName) known = known || step.verb == verb;
        // Throws, so the first bad line ends the parse and no partial script comes back.
        const auto fail = [&](const std::string& what) {
            throw std::runtime_error("script line " + std::to_string(line) + ": " + what);
        };
        if (!known) fail("unknown step \"" + step.verb + "\"");
        if (step.name.empty()) fail("\"" + step.verb + "\" needs an argument");
        if (step.verb == "type" && step.rest.empty()) fail("\"type\" needs a field and a text");
        if (step.verb == "key" && step.name != "back" && step.name != "enter" && step.name != "backspace")
            fail("\"key\" takes back, enter or backspace");
        steps.push_back(std::move(step));
    }
    return steps;
}

std::vector<ScriptStep> ScreenshotScript::ParseFile(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read the script " + path);
    return Parse(in);
}

// Keeps references only: the runtime and the renderer must outlive this object.
ScreenshotScript::ScreenshotScript(Engine::Runtime& runtime, SceneRenderer& renderer)
    : runtime_(runtime), renderer_(renderer) {}

void ScreenshotScript::Frame() {
    runtime_.Frame(kFrameSeconds);
    // Replies of real network work land in the main-thread queue: the network threads get a moment
    // each frame, and what arrived is handled before the picture is drawn.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    runtime_.PumpUntil([] { return Engine::Dispatcher::Main().Pending() == 0; }, kPumpPerFrame);
    renderer_.Draw();
}

void ScreenshotScript::Frames(double seconds) {
    const double end = runtime_.time() + seconds;
    // Counts frames against a cap of roughly four times the number needed plus 8. A wait of 0.5
    // seconds normally takes about 15 frames and gives up after 65.
    int guard = 0;
    // The small tolerance keeps rounding in the summed frame times from costing one extra frame.
    while (runtime_.time() + 1e-9 < end && !runtime_.quitRequested) {
        Frame();
        // A paused clock (time scale 0) would never reach the end.
        if (++guard > static_cast<int>(seconds / kFrameSeconds) * 4 + 8) break;
    }
}

void ScreenshotScript::Settle(double seconds) {
    // Draws before time passes, so the hit map matches the current scene even if no frame follows.
    renderer_.Draw();
    Frames(seconds);
}

bool ScreenshotScript::Shot(const std::string& path) {
    // Draws again without advancing time, so the picture shows the state the last step left.
    renderer_.Draw();
    return renderer_.GetWindow().SaveScreenshot(path);
}

int ScreenshotScript::Run(const std::vector<ScriptStep>& steps) {
    if (runtime_.quitRequested) return 0;
    for (const ScriptStep& step : steps) {
        try {
            Step(step);
        } catch (const std::exception& e) {
            throw std::runtime_error("script line " + std::to_string(step.line) + " (" + step.verb + " " +
                                     step.name + "): " + e.what());
        }
        if (runtime_.quitRequested) return step.line;
    }
    return 0;
}

// Relies on Parse for valid verbs: one that matches no branch does nothing here.
void ScreenshotScript::Step(const ScriptStep& step) {
    const std::string& v = step.verb;
    if (v == "scene") {
        runtime_.LoadScene(step.name);
        Settle(0.5);
    } else if (v == "press") {
        Engine::UiDriver::Press(step.name);
        Frame();
    } else if (v == "toggle") {
        Engine::UiDriver::Toggle(step.name);
        Frame();
    } else if (v == "type") {
        Engine::UiDriver::Type(step.name, step.rest);
        Frame();
    } else if (v == "tap") {
        Engine::Object* o = Engine::UiDriver::FindActive(step.name);
        if (o == nullptr) throw std::runtime_error("no active object \"" + step.name + "\"");
        const auto rect = renderer_.DrawnRect(o);
        if (!rect) throw std::runtime_error("\"" + step.name + "\" is not on screen");
        float x = 0, y = 0;
        // The centre is in window pixels, while hit-testing and pointer events use design units.
        renderer_.GetWindow().ToDesign(rect->x + rect->w / 2, rect->y + rect->h / 2, x, y);
        // The object itself must be what a press reaches. If something covers it the step fails,
        // and nothing else gets pressed by mistake.
        if (renderer_.HitTest(x, y) != o)
            throw std::runtime_error("\"" + step.name + "\" cannot be pressed there");
        InputEvent down;
        down.type = InputEvent::Type::PointerDown;
        down.x = x;
        down.y = y;
        InputEvent up = down;
        up.type = InputEvent::Type::PointerUp;
        renderer_.HandleEvent(down);
        renderer_.HandleEvent(up);
        Frame();
    } else if (v == "key") {
        InputEvent e;
        // Parse lets only three key names through, so the last branch can only be backspace.
        e.type = step.name == "back"    ? InputEvent::Type::Back
                 : step.name == "enter" ? InputEvent::Type::Enter
                                        : InputEvent::Type::Backspace;
        renderer_.HandleEvent(e);
        Frame();
    } else if (v == "wait") {
        Frames(Seconds(step.name));
    } else if (v == "until") {
        const double limit = step.rest.empty() ? 10 : Seconds(step.rest);
        const std::string name = step.name;
        // Game time keeps pace with real time here, so the game's own timeouts mean what they say
        // while the reply travels.
        using Clock = std::chrono::steady_clock;
        const auto begin = Clock::now();
        auto last = begin;
        bool shown = false;
        // The condition is tested before the time limit, so something already shown passes at
        // once.
        while (!(shown = runtime_.ActiveSceneName() == name || Engine::UiDriver::IsShown(name))) {
            if (Clock::now() - begin > std::chrono::duration<double>(limit) || runtime_.quitRequested) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            const auto now = Clock::now();
            // The cap keeps a stall from becoming one huge step: 200 ms of real time move the game
            // by about 33 ms.
            runtime_.Frame(std::min(kFrameSeconds, std::chrono::duration<float>(now - last).count()));
            last = now;
        }
        // The loop advances the game without drawing, so the picture and the hit map are brought
        // up to date here for the next step.
        renderer_.Draw();
        if (!shown) throw std::runtime_error("\"" + name + "\" did not show in time");
    } else if (v == "shot") {
        if (!Shot(step.name)) throw std::runtime_error("cannot save " + step.name);
    }
}

}  // namespace Render
