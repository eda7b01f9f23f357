/*
 * Tests the scripts that drive a scene step by step, first the parser alone and then whole runs
 * against a live fixture. Parse turns text into steps that remember their line, counting blank and
 * comment lines, and throws on malformed ones. Run carries the steps out in order, throws a
 * message with the line and step when one fails, and stops early when the game quits. Here Run's
 * result is the line of the step that quit, or 0 if the game had quit before.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "SceneFixture.h"
#include "SdlTestEnvironment.h"
#include "engine/Platform.h"
#include "engine/Ui.h"
#include "engine/UiDriver.h"
#include "render/ScreenshotScript.h"

namespace RenderTest {
namespace {

using Render::ScreenshotScript;

std::vector<Render::ScriptStep> Parse(const std::string& text) {
    std::istringstream in(text);
    return ScreenshotScript::Parse(in);
}

TEST(ScreenshotScriptParse, StepsKeepTheirArgumentsAndLines) {
    const auto steps = Parse(
        "# a comment\n\nscene GameScene\n  type Canvas/Field سلام دنیا  \nuntil MainScene 30\nkey back\n");
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(steps[0].line, 3);
    EXPECT_EQ(steps[0].verb, "scene");
    EXPECT_EQ(steps[0].name, "GameScene");
    EXPECT_EQ(steps[1].name, "Canvas/Field");
    EXPECT_EQ(steps[1].rest, "سلام دنیا") << "the text is the rest of the line";
    EXPECT_EQ(steps[2].rest, "30");
    EXPECT_EQ(steps[3].name, "back");
}

TEST(ScreenshotScriptParse, MistakesNameTheirLine) {
    struct Case {
        const char* script;
        const char* message;
    };
    const Case cases[] = {
        {"press A\njump B\n", "script line 2: unknown step \"jump\""},
        {"press\n", "script line 1: \"press\" needs an argument"},
        {"wait 1\n\ntype Field\n", "script line 3: \"type\" needs a field and a text"},
        {"key home\n", "script line 1: \"key\" takes back, enter or backspace"},
    };
    for (const Case& c : cases) {
        try {
            Parse(c.script);
            // Reached only if Parse did not throw; without it an accepted mistake would pass
            // unnoticed.
            ADD_FAILURE() << c.script << " was accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

using ScreenshotScriptRun = SceneFixture;

TEST_F(ScreenshotScriptRun, StepsActOnTheSceneAndAFailureStopsAtItsLine) {
    Engine::Object* canvas = Canvas();
    int presses = 0;
    AddButton(canvas, "Button", 0.2f, 0.1f, 0.8f, 0.2f, &presses);
    AddImage(canvas, "Field", 0.1f, 0.6f, 0.9f, 0.7f, {1, 1, 1, 1})->AddComponent<Engine::InputField>();
    AddImage(canvas, "Cover", 0.1f, 0.4f, 0.9f, 0.5f, {0, 0, 0, 1});
    // Moved to the front of its siblings, so it is drawn beneath Cover, which encloses it and
    // takes the presses aimed at it.
    AddButton(canvas, "Covered", 0.2f, 0.42f, 0.8f, 0.48f, &presses)->SetAsFirstSibling();
    const std::string shot = dataDir + "/step.png";

    ScreenshotScript script(*runtime, *renderer);
    script.Run(Parse("press Button\ntap Button\ntype Field سلام\nwait 0.5\nshot " + shot + "\n"));
    // One from the press step and one from the tap step.
    EXPECT_EQ(presses, 2);
    EXPECT_EQ(Engine::UiDriver::TextOf("Field"), "سلام");
    EXPECT_TRUE(std::filesystem::exists(shot));
    // The wait passes in engine time, so it shows on the runtime's clock.
    EXPECT_GE(runtime->time(), 0.5);

    struct Case {
        const char* script;
        const char* start;  // of the message
    };
    const Case failures[] = {
        {"wait 0.1\npress Missing\n", "script line 2 (press Missing): no active object \"Missing\""},
        {"tap Covered\n", "script line 1 (tap Covered): \"Covered\" cannot be pressed there"},
        {"until Missing 0.2\n", "script line 1 (until Missing): \"Missing\" did not show in time"},
        {"wait soon\n", "script line 1 (wait soon): \"soon\" is not a number of seconds"},
    };
    for (const Case& c : failures) {
        try {
            script.Run(Parse(c.script));
            ADD_FAILURE() << c.script << " ran";
        } catch (const std::runtime_error& e) {
            // Searching backwards from position 0 can only match at the very start, so this is a
            // prefix test and the rest of the message is left open.
            EXPECT_EQ(std::string(e.what()).rfind(c.start, 0), 0u) << e.what();
        }
    }
    // The covered button shares this counter, so the failed tap did not reach it either.
    EXPECT_EQ(presses, 2);
}

TEST_F(ScreenshotScriptRun, TheStepsEndWhereTheGameQuitsAsTheWindowDoes) {
    Engine::Object* canvas = Canvas();
    int presses = 0;
    Engine::Object* quit = AddButton(canvas, "QuitButton", 0.2f, 0.1f, 0.8f, 0.2f, &presses);
    // Added after the counting listener, so the press that quits is to be counted as well.
    quit->GetComponent<Engine::Button>()->onClick.AddListener([] { Engine::Platform::Quit(); });
    const std::string shot = dataDir + "/after-quit.png";

    ScreenshotScript script(*runtime, *renderer);
    EXPECT_EQ(script.Run(Parse("wait 0.1\n\npress QuitButton\npress QuitButton\nshot " + shot + "\n")), 3);
    EXPECT_EQ(presses, 1) << "nothing after the quit ran";
    EXPECT_FALSE(std::filesystem::exists(shot));
    // The quit outlasts the first Run, so a later script on the same game stops before its first
    // step.
    EXPECT_EQ(script.Run(Parse("press QuitButton\n")), 0) << "a game that quit before runs no step";
    EXPECT_EQ(presses, 1);
}

}  // namespace
}  // namespace RenderTest
