/*
 * Renders scenes through the scene renderer and checks the result by pixels, drawn rectangles, hit
 * tests and frame counters. A test loads a scene or builds objects under a canvas, runs Frame, and
 * then asks the window and the renderer what came out. Input is sent between frames, and its
 * effects are checked after the next Frame. Two units are in play: design units on a 1080 by 1920
 * area and window pixels, with ToPixels and ToDesign converting between them. Anchors count y
 * upwards from the bottom while design and pixel y count downwards, so an anchor band of 0.6 to
 * 0.7 lies at design y 576 to 768.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "SceneFixture.h"
#include "SdlTestEnvironment.h"
#include "engine/Animator.h"
#include "engine/Platform.h"
#include "engine/RectTransform.h"
#include "engine/Strings.h"
#include "engine/Template.h"
#include "engine/Ui.h"
#include "render/TextShaper.h"

namespace RenderTest {
namespace {

using Engine::Color;
using Render::InputEvent;

constexpr Color kRed{0.9f, 0.1f, 0.1f, 1};
constexpr Color kBlack{0, 0, 0, 1};
constexpr Color kWhite{1, 1, 1, 1};

using SceneRendererTest = SceneFixture;

TEST_F(SceneRendererTest, AShippedSceneDrawsItsButtonsAndNotItsHiddenPanels) {
    runtime->LoadScene("MainScene");
    Frame();
    ASSERT_TRUE(window->SaveScreenshot(OutputPath("scene-MainScene-layout.png")));
    // A name that is missing from the scene stops the whole test at the ASSERT, since the checks
    // after it need the object.
    for (const char* name : {"OfflineBtn", "OnlineBtn", "StoreBtn", "ChatBtn", "SettingsBtn", "QuitBtn"}) {
        Engine::Object* button = runtime->Find(name);
        ASSERT_NE(button, nullptr) << name;
        EXPECT_TRUE(renderer->WasDrawn(button)) << name;
        float x = 0, y = 0;
        CentreOf(button, x, y);
        EXPECT_EQ(renderer->HitTest(x, y), button) << name << " can be pressed where it is drawn";
    }
    EXPECT_FALSE(renderer->WasDrawn(runtime->FindAllByName("SettingsPanel").at(0)));
    // The face of the campaign button, left of its label, has the button's colour from the scene file.
    Engine::Object* offline = runtime->Find("OfflineBtn");
    const auto rect = renderer->DrawnRect(offline);
    float x = 0, y = 0;
    // DrawnRect is in window pixels but Pixel takes design units, so the point is converted. A
    // tenth of the width in from the left edge keeps clear of the centred label.
    window->ToDesign(rect->x + rect->w / 10, rect->y + rect->h / 2, x, y);
    EXPECT_TRUE(Near(Pixel(x, y), offline->GetComponent<Engine::Image>()->color));
}

// Columns that hold ink (bright pixels on the black screen) along a row band, as runs [begin, end).
std::vector<std::pair<int, int>> InkRuns(const Render::Window& window, const SDL_Rect& area, int minGap) {
    std::vector<uint32_t> pixels(static_cast<size_t>(area.w) * area.h);
    // The pitch is exactly four bytes per pixel, so rows follow each other without padding and
    // pixel (x, y) of the area sits at y * area.w + x.
    SDL_RenderReadPixels(window.Renderer(), &area, SDL_PIXELFORMAT_ARGB8888, pixels.data(), area.w * 4);
    std::vector<std::pair<int, int>> runs;
    // Starting with a full gap lets the first ink column open a run wherever it stands.
    int gap = minGap;
    for (int x = 0; x < area.w; ++x) {
        bool ink = false;
        // The mask takes the lowest byte, which is blue in ARGB8888. White text on black counts as
        // ink, while pure red or a faint antialiased edge does not. The inner loop stops at the
        // first bright pixel of the column.
        for (int y = 0; y < area.h && !ink; ++y) ink = (pixels[y * area.w + x] & 0xFF) > 100;
        if (ink) {
            // Ink after fewer than minGap blank columns joins the run before it. With minGap 12,
            // ink at columns 0-9 and 20-29 has 10 blanks between and gives one run [0, 30); ink
            // starting at column 22 would open a second run.
            if (gap >= minGap || runs.empty()) runs.push_back({x, x + 1});
            // The end is exclusive and moves with each ink column, so a bridged gap counts towards
            // the width of the run.
            runs.back().second = x + 1;
            gap = 0;
        } else {
            ++gap;
        }
    }
    return runs;
}

TEST_F(SceneRendererTest, PersianTextIsJoinedAndReadsRightToLeft) {
    Engine::Object* canvas = Canvas();
    AddImage(canvas, "Back", 0, 0, 1, 1, kBlack);
    Engine::Object* label = Add(canvas, "Label", 0, 0.4f, 1, 0.6f);
    auto* text = label->AddComponent<Engine::Text>();
    text->text = "سبز 42";
    text->fontSize = 96;
    text->color = kWhite;
    Frame();
    ASSERT_TRUE(window->SaveScreenshot(OutputPath("scene-persian-text.png")));

    const SDL_Rect area = *renderer->DrawnRect(label);
    // The gap of 12 design units has to be wider than the spaces inside the word or the number and
    // narrower than the space between them. Otherwise the count of two below does not hold.
    const auto runs = InkRuns(*window, area, window->ToPixels(12));
    ASSERT_EQ(runs.size(), 2u) << "a word and a number, apart";

    Render::TextStyle style;
    // Measured at the same pixel size as the label is drawn, because the widths are compared with
    // ink counted in window pixels.
    style.size = window->ToPixels(96);
    style.direction = Render::BaseDirection::Rtl;
    Render::TextShaper& shaper = renderer->Shaper();
    const int word = shaper.MeasureLine("سبز", style);
    // Each letter is measured in a call of its own, so it has no neighbour to join to and takes
    // its isolated form.
    const int isolated =
        shaper.MeasureLine("س", style) + shaper.MeasureLine("ب", style) + shaper.MeasureLine("ز", style);
    style.direction = Render::BaseDirection::Ltr;
    const int number = shaper.MeasureLine("۴۲", style);  // drawn with Persian digits
    // This guards the last check of the test. If both forms were about equally wide, a word drawn
    // unjoined would pass it too; with isolated letters of 200 pixels, the joined word must stay
    // under 170.
    ASSERT_LT(word, isolated * 0.85) << "joined forms are narrower than the letters alone";

    // Right to left: the number, which follows the word, stands on its left.
    const int left = runs[0].second - runs[0].first;
    // Runs are listed from left to right, so the second one is the word. The tolerance of 6 pixels
    // allows for the difference between ink and measured advance.
    const int right = runs[1].second - runs[1].first;
    EXPECT_NEAR(left, number, 6);
    EXPECT_NEAR(right, word, 6) << "the word is drawn joined";
}

// Numbers are drawn with Persian digits and still read left to right; what a player typed, and a text
// with Latin letters, keeps its own digits.
TEST_F(SceneRendererTest, DigitsAreDrawnPersianButTypedTextKeepsItsOwn) {
    Engine::Object* canvas = Canvas();
    AddImage(canvas, "Back", 0, 0, 1, 1, kBlack);
    // Rows start 0.2 apart and are 0.15 high, 288 of 1920 units, so the ink of one label never
    // falls into the rectangle of another.
    const auto label = [&](const char* name, float y0, const std::string& written, bool asTyped) {
        Engine::Object* o = Add(canvas, name, 0, y0, 1, y0 + 0.15f);
        auto* text = o->AddComponent<Engine::Text>();
        text->text = written;
        text->fontSize = 96;
        text->color = kWhite;
        text->asTyped = asTyped;
        return o;
    };
    Engine::Object* score = label("Score", 0.8f, "1077", false);
    // Persian digits with asTyped set check the other direction: keeping the text as typed does
    // not turn them into Latin ones.
    Engine::Object* persian = label("Persian", 0.6f, "۱۰۷۷", true);
    Engine::Object* name = label("Name", 0.4f, "1077", true);
    Engine::Object* latin = label("Latin", 0.2f, "v1077", false);
    // The label's own text is empty and asTyped is off, so the digits and the way they are shown
    // come from the input field added next.
    Engine::Object* field = label("Field", 0.0f, "", false);
    field->AddComponent<Engine::InputField>()->SetText("1077");
    Frame();
    ASSERT_TRUE(window->SaveScreenshot(OutputPath("scene-digits.png")));

    Render::TextStyle style;
    style.size = window->ToPixels(96);
    style.direction = Render::BaseDirection::Ltr;
    Render::TextShaper& shaper = renderer->Shaper();
    const int persianWidth = shaper.MeasureLine("۱۰۷۷", style);
    const int latinWidth = shaper.MeasureLine("1077", style);
    // The checks below allow 6 pixels of error, so they can tell the digit sets apart only if the
    // widths differ by more than that.
    ASSERT_GT(std::abs(persianWidth - latinWidth), 8) << "the two kinds of digit must be told apart by width";
    const auto inkWidth = [&](Engine::Object* o) {
        const auto runs = InkRuns(*window, *renderer->DrawnRect(o), window->ToPixels(40));
        // The width spans from the first ink column to the last, so gaps between digits do not
        // matter. A label without ink gives 0, which fails the width checks instead of reading
        // from an empty vector.
        return runs.empty() ? 0 : runs.back().second - runs.front().first;
    };
    EXPECT_NEAR(inkWidth(score), persianWidth, 6);
    EXPECT_NEAR(inkWidth(persian), persianWidth, 6);
    EXPECT_NEAR(inkWidth(name), latinWidth, 6) << "a name keeps its digits";
    EXPECT_NEAR(inkWidth(field), latinWidth, 6) << "so does the field being typed in";
    EXPECT_GT(inkWidth(latin), latinWidth) << "v and the Latin digits";
    // The upper bound is the digits plus one "v" and 8 pixels of slack, so anything drawn beyond
    // those five characters is noticed.
    EXPECT_LT(inkWidth(latin), latinWidth + shaper.MeasureLine("v", style) + 8);
}

TEST_F(SceneRendererTest, HiddenObjectsAreNotDrawn) {
    struct Case {
        const char* name;
        // Gets the panel and reaches the holder through parent(), so one signature serves the
        // cases that hide the panel itself and those that act on its parent.
        std::function<void(Engine::Object* panel)> hide;
        bool drawn;
    };
    const Case cases[] = {
        {"active", [](Engine::Object*) {}, true},
        {"inactive", [](Engine::Object* p) { p->SetActive(false); }, false},
        {"under an inactive parent", [](Engine::Object* p) { p->parent()->SetActive(false); }, false},
        {"an animator's target while its parameter is false",
         [](Engine::Object* p) {
             // The animator sits on the holder and names its target, "Panel", which is the
             // holder's child.
             auto* animator = p->parent()->AddComponent<Engine::Animator>();
             animator->DeclareBool("Open", false);
             animator->effects.push_back({"Open", std::nullopt, true, "Panel", true, {0, 0}, 0.25f});
             // Applies the effect for Open being false before the frame is drawn, so the panel is
             // already hidden in the first frame.
             animator->ApplyEffects();
         },
         false},
        {"an image with a clear colour",
         [](Engine::Object* p) { p->GetComponent<Engine::Image>()->color.a = 0; }, false},
    };
    for (const Case& c : cases) {
        Engine::Object* canvas = Canvas();
        AddImage(canvas, "Back", 0, 0, 1, 1, kBlack);
        Engine::Object* holder = Add(canvas, "Holder", 0, 0, 1, 1);
        Engine::Object* panel = AddImage(holder, "Panel", 0.25f, 0.25f, 0.75f, 0.75f, kRed);
        c.hide(panel);
        Frame();
        // The panel covers design x 270 to 810 and y 480 to 1440, so the centre of the screen is
        // red when it shows and the black of Back when it does not.
        EXPECT_EQ(Near(Pixel(540, 960), kRed), c.drawn) << c.name;
        // With alpha 0 the panel and its parent are both still active, so the renderer visits the
        // panel although no pixel changes. WasDrawn therefore means reached while drawing, not
        // visible.
        if (panel->activeSelf() && panel->parent()->activeSelf() && !c.drawn) {
            EXPECT_TRUE(renderer->WasDrawn(panel)) << c.name << ": walked, only invisible";
        } else {
            EXPECT_EQ(renderer->WasDrawn(panel), c.drawn) << c.name;
        }
        // Each case builds its own canvas, and one left behind would still be drawn in the next
        // case.
        DestroyAll();
    }
}

// Each case puts something on or around one button, presses its centre and counts the clicks.
// Events go straight to HandleEvent, and the click arrives in the Frame that follows.
TEST_F(SceneRendererTest, APressReachesTheTopmostInteractableControl) {
    struct Case {
        const char* name;
        std::function<void(SceneFixture& f, Engine::Object* canvas, Engine::Object* button)> arrange;
        int clicks;
        // Defaults to false so that only the case that moves the release has to name it.
        bool releaseElsewhere = false;
    };
    const Case cases[] = {
        {"a plain button", [](SceneFixture&, Engine::Object*, Engine::Object*) {}, 1},
        {"not interactable",
         [](SceneFixture&, Engine::Object*, Engine::Object* b) {
             b->GetComponent<Engine::Button>()->interactable = false;
         },
         0},
        {"under a dimming image that takes presses",
         [](SceneFixture& f, Engine::Object* c, Engine::Object*) {
             // Added to the canvas after the button, so it lies above it. It takes the press
             // although it is see-through and has no button of its own.
             f.AddImage(c, "Dim", 0, 0, 1, 1, {0, 0, 0, 0.6f});
         },
         0},
        {"under an image that lets presses through",
         [](SceneFixture& f, Engine::Object* c, Engine::Object*) {
             f.AddImage(c, "Glow", 0, 0, 1, 1, {1, 1, 1, 0.2f})
                 ->GetComponent<Engine::Image>()
                 ->raycastTarget = false;
         },
         1},
        {"pressed on its icon",
         [](SceneFixture& f, Engine::Object*, Engine::Object* b) {
             // The icon is a child of the button and lies on top of its centre, so the press lands
             // on the icon and must still count for the button around it.
             f.AddImage(b, "Icon", 0.3f, 0.3f, 0.7f, 0.7f, kWhite);
         },
         1},
        {"released somewhere else", [](SceneFixture&, Engine::Object*, Engine::Object*) {}, 0, true},
    };
    for (const Case& c : cases) {
        int clicks = 0;
        bool inFrame = false;
        Engine::Object* canvas = Canvas();
        Engine::Object* button = AddButton(canvas, "Button", 0.3f, 0.45f, 0.7f, 0.55f, &clicks);
        // A second listener beside the counting one notes whether the runtime is inside a frame at
        // the moment of the click. It refers to locals of this loop pass, and DestroyAll removes
        // the button before they go.
        button->GetComponent<Engine::Button>()->onClick.AddListener([&] { inFrame = runtime->inFrame(); });
        // Must run after the button exists, because some cases change its components and others
        // rely on being added later to lie above it.
        c.arrange(*this, canvas, button);
        Frame();
        float x = 0, y = 0;
        CentreOf(button, x, y);
        InputEvent e;
        e.type = InputEvent::Type::PointerDown;
        e.x = x;
        e.y = y;
        renderer->HandleEvent(e);
        e.type = InputEvent::Type::PointerUp;
        // The button spans design y 864 to 1056 with its centre at 960, so the release at 1360 is
        // well outside it.
        if (c.releaseElsewhere) e.y += 400;
        renderer->HandleEvent(e);
        EXPECT_EQ(clicks, 0) << c.name << ": the click waits for the next frame";
        Frame();
        EXPECT_EQ(clicks, c.clicks) << c.name;
        // Without a click the listener never ran and inFrame would still hold its initial false,
        // so it is checked only where a click is expected.
        if (c.clicks > 0) {
            EXPECT_TRUE(inFrame) << c.name << ": handlers run inside an engine frame";
        }
        DestroyAll();
    }
}

TEST_F(SceneRendererTest, ButtonsLookPressedWhileHeldAndDimmedWhenNotClickable) {
    Engine::Object* canvas = Canvas();
    AddImage(canvas, "Back", 0, 0, 1, 1, kBlack);
    int clicks = 0;
    Engine::Object* button = AddButton(canvas, "Button", 0.2f, 0.4f, 0.8f, 0.6f, &clicks);
    // The configured colour is kept as the reference for the resting state. It is compared with
    // the screen before the press, after sliding off and when dimmed.
    const Color face = button->GetComponent<Engine::Image>()->color;
    Frame();
    const SDL_Color normal = Pixel(540, 960);
    EXPECT_TRUE(Near(normal, face));

    InputEvent down;
    down.type = InputEvent::Type::PointerDown;
    down.x = 540;
    down.y = 960;
    renderer->HandleEvent(down);
    Frame();
    const SDL_Color pressed = Pixel(540, 960);
    // Compares the sum of the three channels, so a change of hue alone does not pass: the sum has
    // to fall by more than 30.
    EXPECT_LT(pressed.r + pressed.g + pressed.b, normal.r + normal.g + normal.b - 30) << "darker while held";
    InputEvent away = down;
    away.type = InputEvent::Type::PointerMove;
    // The button covers design y 768 to 1152, so 100 is off it while the pointer is still down.
    away.y = 100;
    renderer->HandleEvent(away);
    Frame();
    EXPECT_TRUE(Near(Pixel(540, 960), face)) << "back to normal when the finger slides off";
    // Ends the press away from the button, so no held pointer is left over when the dimmed look is
    // checked.
    away.type = InputEvent::Type::PointerUp;
    renderer->HandleEvent(away);

    button->GetComponent<Engine::Button>()->interactable = false;
    Frame();
    const SDL_Color dimmed = Pixel(540, 960);
    EXPECT_FALSE(Near(dimmed, face, 20));
    // The button is faded over the black of Back, so its blue must come out lower than in the
    // resting state.
    EXPECT_LT(dimmed.b, normal.b) << "faded towards what is behind";
    // Neither the disabled button nor the image behind it is reported: HitTest gives null where
    // there is nothing to press.
    EXPECT_EQ(renderer->HitTest(540, 960), nullptr);
}

TEST_F(SceneRendererTest, MessageBoxesStayAboveObjectsAddedAfterThem) {
    Engine::Object* canvas = Canvas();
    const Engine::Template* box = Engine::Template::Shared("MessageBoxSingle");
    // A missing template ends the test here, before the pointer is dereferenced.
    ASSERT_NE(box, nullptr);
    Engine::Object* message = runtime->Instantiate(*box, canvas);
    message->rect()->Stretch();
    int clicks = 0;
    Engine::Object* yes = message->FindDeep("YesBtn");
    ASSERT_NE(yes, nullptr);
    yes->GetComponent<Engine::Button>()->onClick.AddListener([&] { ++clicks; });
    // A full-screen picture put on the canvas later, and another root after the canvas.
    AddImage(canvas, "LatePanel", 0, 0, 1, 1, kRed);
    // A null parent makes this a root of its own, so the box must stay above a later sibling and
    // above a whole later tree as well.
    AddImage(nullptr, "LateRoot", 0, 0, 1, 1, kRed);
    Frame();
    ASSERT_TRUE(window->SaveScreenshot(OutputPath("scene-message-box.png")));
    float x = 0, y = 0;
    const SDL_Rect face = *renderer->DrawnRect(yes);
    window->ToDesign(face.x + face.w / 10, face.y + face.h / 2, x, y);  // beside the label
    // Both late images are red and cover the full screen, so finding the button's colour here
    // shows that the box was drawn after them.
    EXPECT_TRUE(Near(Pixel(x, y), yes->GetComponent<Engine::Image>()->color));
    // The press order has to match the drawing order, or the covering images would swallow the tap
    // below.
    EXPECT_EQ(renderer->HitTest(x, y), yes);
    Tap(x, y);
    Frame();
    EXPECT_EQ(clicks, 1);
}

TEST_F(SceneRendererTest, TypingGoesToTheFocusedFieldAndElseToTheLetterKeys) {
    Engine::Object* canvas = Canvas();
    Engine::Object* fieldObject = AddImage(canvas, "Field", 0.1f, 0.6f, 0.9f, 0.7f, {0.93f, 0.93f, 0.95f, 1});
    auto* field = fieldObject->AddComponent<Engine::InputField>();
    field->placeholder = "نام";
    std::vector<std::string> ended;
    field->onEndEdit.AddListener([&](const std::string& t) { ended.push_back(t); });
    int keyPresses = 0;
    // The letter after "Key_" in the name is what ties this button to a typed letter.
    AddButton(canvas, "Key_ب", 0.1f, 0.2f, 0.2f, 0.3f, &keyPresses);
    Frame();

    Send(InputEvent::Type::Text, "سلام");
    Frame();
    EXPECT_EQ(field->text(), "") << "no field is focused yet";

    // The tap gives focus in the following Frame, and text sent before that would not reach the
    // field.
    Tap(fieldObject);
    Frame();
    EXPECT_TRUE(field->isFocused);
    EXPECT_EQ(renderer->FocusedField(), field);
    Send(InputEvent::Type::Text, "سلام");
    // Events are handled in the order they were sent: four letters go in, then the last one is
    // taken away, which leaves three.
    Send(InputEvent::Type::Backspace);
    Frame();
    EXPECT_EQ(field->text(), "سلا");
    ASSERT_TRUE(window->SaveScreenshot(OutputPath("scene-input-focused.png")));

    Send(InputEvent::Type::Enter);
    Frame();
    EXPECT_FALSE(field->isFocused);
    // Comparing the whole list checks the text and also that Enter ended the edit exactly once.
    EXPECT_EQ(ended, std::vector<std::string>{"سلا"});

    // Without a focused field a typed letter presses the key of that letter.
    Send(InputEvent::Type::Text, "ب");
    Frame();
    EXPECT_EQ(keyPresses, 1);
    EXPECT_EQ(field->text(), "سلا");

    // A press elsewhere ends editing too.
    Tap(fieldObject);
    Frame();
    ASSERT_TRUE(field->isFocused);
    // The field lies at design y 576 to 768 and the key at 1344 to 1536, so y 1800 hits neither of
    // them.
    Tap(540, 1800);
    Frame();
    EXPECT_FALSE(field->isFocused);
    // The second end of editing is reported too, although the text did not change in between.
    EXPECT_EQ(ended.size(), 2u);
}

// The caret of the field being edited stands clear of the last letter, on the side where the next one
// goes: left of a Persian word, right of a Latin one.
TEST_F(SceneRendererTest, TheCaretLeavesRoomAfterTheLastLetter) {
    struct Case {
        const char* text;
        bool rtl;
        float y;
    };
    const Case cases[] = {{"سارا", true, 0.6f}, {"sara", false, 0.3f}};
    Engine::Object* canvas = Canvas();
    AddImage(canvas, "Back", 0, 0, 1, 1, kBlack);
    std::vector<Engine::Object*> fields;
    for (const Case& c : cases) {
        // The field's image is black like the background, so InkRuns sees just the letters and the
        // caret.
        Engine::Object* fieldObject = AddImage(canvas, c.text, 0.1f, c.y, 0.9f, c.y + 0.1f, kBlack);
        auto* value = fieldObject->AddComponent<Engine::Text>();
        value->fontSize = 72;
        value->color = kWhite;
        value->rtl = c.rtl;
        fieldObject->AddComponent<Engine::InputField>()->SetText(c.text);
        fields.push_back(fieldObject);
    }
    Frame();
    for (size_t i = 0; i < fields.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.text);
        // One field is focused at a time, so tapping the second one takes the caret away from the
        // first.
        Tap(fields[i]);
        Frame();
        ASSERT_TRUE(fields[i]->GetComponent<Engine::InputField>()->isFocused);
        // With a gap of 1, a single blank column is enough to split runs. The caret becomes a run
        // of its own, and the letters may fall into several.
        const auto runs = InkRuns(*window, *renderer->DrawnRect(fields[i]), 1);
        ASSERT_GE(runs.size(), 2u) << "the caret is drawn apart from the text";
        const auto& caret = c.rtl ? runs.front() : runs.back();
        // The run next to the caret: the second from the left in a Persian field, the second from
        // the right in a Latin one.
        const auto& letters = c.rtl ? runs[1] : runs[runs.size() - 2];
        // Run ends are exclusive, so the difference is the number of blank columns. A caret at
        // [100, 104) beside letters starting at 116 gives 12.
        const int gap = c.rtl ? letters.first - caret.second : caret.first - letters.second;
        EXPECT_GE(gap, window->ToPixels(8));
        // If the caret touched a letter, the two would form one wider run and the gap above would
        // be measured between the wrong things.
        EXPECT_LE(caret.second - caret.first, window->ToPixels(8)) << "that run is the caret alone";
    }
}

// A letter whose key waits on the keyboard's other layer is typed through the layer key, and the layer
// the player saw comes back: "تأثیر" typed keeps its أ.
TEST_F(SceneRendererTest, ATypedLetterOnTheOtherLayerGoesThroughTheLayerKey) {
    Engine::Object* canvas = Canvas();
    std::u16string typed;
    std::vector<Engine::Object*> firstLayer, secondLayer;
    int keyPresses = 0;
    const auto key = [&](const std::u16string& letter, float x, bool second) {
        Engine::Object* o =
            AddButton(canvas, "Key_" + Engine::Utf16ToUtf8(letter), x, 0.2f, x + 0.1f, 0.3f, &keyPresses);
        // The letter is captured by value because the parameter refers to a temporary that is gone
        // by the time the key is clicked; typed outlives the keys' use and is captured by
        // reference.
        o->GetComponent<Engine::Button>()->onClick.AddListener([&typed, letter] { typed += letter; });
        (second ? secondLayer : firstLayer).push_back(o);
        // Keys of the second layer start inactive, as they are until the layer key is pressed.
        o->SetActive(!second);
    };
    // The position is worked out before the key joins firstLayer, so the four keys start at 0,
    // 0.1, 0.2 and 0.3 of the width.
    for (const char16_t c : std::u16string_view(u"تثیر"))
        key(std::u16string(1, c), 0.1f * float(firstLayer.size()), false);
    // Shares its place with the second key of the first layer. Only one of the two is active at a
    // time.
    key(u"أ", 0.1f, true);
    int layerPresses = 0;
    bool second = false;
    AddButton(canvas, "LayerKey", 0.1f, 0.4f, 0.2f, 0.5f, &layerPresses)
        ->GetComponent<Engine::Button>()
        ->onClick.AddListener([&] {
            // Flips the flag first and then shows one set and hides the other, so second always
            // tells which layer is showing.
            second = !second;
            for (Engine::Object* o : firstLayer) o->SetActive(!second);
            for (Engine::Object* o : secondLayer) o->SetActive(second);
        });
    Frame();

    // Five letters in one event, of which the second has its key on the hidden layer. The layer
    // must be switched before that letter and back after it, or the remaining three would find no
    // active key.
    Send(InputEvent::Type::Text, "تأثیر");
    Frame();
    EXPECT_EQ(Engine::Utf16ToUtf8(typed), "تأثیر");
    EXPECT_EQ(layerPresses, 2) << "there and back for the one letter";
    EXPECT_FALSE(second);

    // A letter with no key anywhere leaves the layer as it was.
    Send(InputEvent::Type::Text, "x");
    Frame();
    EXPECT_EQ(Engine::Utf16ToUtf8(typed), "تأثیر");
    // Only the final layer is checked, so looking for the letter on the other layer is fine as
    // long as the first one is back afterwards.
    EXPECT_FALSE(second);
}

TEST_F(SceneRendererTest, AnAnimatorSlidesItsTargetInAndFadesItOut) {
    Engine::Object* canvas = Canvas();
    Engine::Object* panel = Add(canvas, "Panel", 0, 0, 1, 1);
    Engine::Object* box = AddImage(panel, "Box", 0.25f, 0.25f, 0.75f, 0.75f, kRed);
    auto* animator = panel->AddComponent<Engine::Animator>();
    animator->DeclareBool("Open", false);
    // The target starts 400 units below its resting place, since y points up here, and takes half
    // a second to arrive.
    animator->effects.push_back({"Open", std::nullopt, true, "Box", true, {0, -400}, 0.5f});
    animator->ApplyEffects();
    Frame();
    ASSERT_FALSE(renderer->WasDrawn(box));

    animator->SetBool("Open", true);
    // A step this short starts the transition but leaves the box practically at its starting
    // point.
    Frame(0.001f);
    // The top edge is at anchor 0.75, which is (1 - 0.75) * 1920 = 480 design units from the top
    // of the screen.
    const int restY = window->ToPixels(480);
    ASSERT_TRUE(renderer->WasDrawn(box));
    EXPECT_NEAR(renderer->DrawnRect(box)->y, restY + window->ToPixels(400), 4)
        << "starts where it slides from";
    Frame(0.25f);
    const int midway = renderer->DrawnRect(box)->y;
    EXPECT_GT(midway, restY);
    EXPECT_LT(midway, restY + window->ToPixels(400));
    // 0.001 + 0.25 + 0.3 = 0.551 seconds in all, past the half second of the transition, so the
    // position has to be exact again.
    Frame(0.3f);
    EXPECT_EQ(renderer->DrawnRect(box)->y, restY) << "at rest after the transition";

    animator->SetBool("Open", false);
    // The box must stay drawn while it leaves, although the parameter is already false. It
    // disappears once the 0.6 seconds of these two frames exceed the transition.
    Frame(0.1f);
    EXPECT_TRUE(renderer->WasDrawn(box)) << "still going out";
    EXPECT_EQ(renderer->HitTest(540, 960), nullptr);
    Frame(0.5f);
    EXPECT_FALSE(renderer->WasDrawn(box));
}

TEST_F(SceneRendererTest, LayoutGroupsPlaceOnlyTheirActiveChildren) {
    Engine::Object* canvas = Canvas();
    Engine::Object* grid = Add(canvas, "Grid", 0, 0, 1, 1);
    auto* layout = grid->AddComponent<Engine::GridLayoutGroup>();
    layout->cellSize = {300, 200};
    layout->spacing = {20, 10};
    // The second value keeps 40 units free on the right and the third keeps 60 free at the top.
    layout->padding = {0, 40, 60, 0};
    layout->constraintCount = 3;
    std::vector<Engine::Object*> cells;
    // The cells have no size of their own; the 300 by 200 comes from the group.
    for (int i = 0; i < 5; ++i) cells.push_back(AddImage(grid, "Cell" + std::to_string(i), 0, 0, 0, 0, kRed));
    cells[1]->SetActive(false);
    Frame();
    const auto at = [&](int i) { return *renderer->DrawnRect(cells[i]); };
    // Active children in order, from the right: 0, 2, 3 on the first row, 4 starts the second.
    const int first = 1080 - 40 - 300;
    // first is 740: the full width less the right padding and one cell. Later cells in the row
    // step left from there.
    EXPECT_EQ(at(0).x, window->ToPixels(first));
    EXPECT_EQ(at(0).y, window->ToPixels(60));
    EXPECT_EQ(at(0).w, window->ToPixels(300));
    // One step is a cell and its spacing, 300 + 20 = 320, which puts cell 2 at 420 and cell 3 at
    // 100. The inactive cell 1 leaves no hole.
    EXPECT_EQ(at(2).x, window->ToPixels(first - 320));
    EXPECT_EQ(at(3).x, window->ToPixels(first - 640));
    EXPECT_EQ(at(4).x, window->ToPixels(first));
    // A row step is 200 + 10 = 210, so the second row starts at 270.
    EXPECT_EQ(at(4).y, window->ToPixels(60 + 210));
}

TEST_F(SceneRendererTest, AScrollViewMovesWithWheelAndDragAndClipsWhatIsOutside) {
    Engine::Object* canvas = Canvas();
    Engine::Object* view = Add(canvas, "View", 0, 0.25f, 1, 0.75f);  // 960 units high
    auto* scroll = view->AddComponent<Engine::ScrollRect>();
    // Pinned to the top edge of the view with no height of its own. The size fitter gives it the
    // height of its items.
    Engine::Object* list = Add(view, "List", 0, 1, 1, 1);
    list->AddComponent<Engine::VerticalLayoutGroup>()->spacing = 40;
    list->AddComponent<Engine::ContentSizeFitter>();
    // Sized once and never grown, because the buttons below keep pointers to its elements.
    std::vector<int> clicks(10, 0);
    std::vector<Engine::Object*> items;
    for (int i = 0; i < 10; ++i) {
        Engine::Object* item = AddButton(list, "Item" + std::to_string(i), 0, 0, 1, 0, &clicks[i]);
        item->rect()->offsetMax = {0, 200};
        items.push_back(item);
    }
    Frame();
    // 10 x 200 + 9 x 40 = 2360 units of content in 960: the top item sits at the top of the view.
    EXPECT_EQ(renderer->DrawnRect(items[0])->y, window->ToPixels(480));
    float x = 0, y = 0;
    // Item 5 starts 5 * 240 = 1200 units into the list, at design y 1680, while the view ends at
    // 1440.
    CentreOf(items[5], x, y);
    EXPECT_EQ(renderer->HitTest(x, y), nullptr) << "clipped away below the view";

    InputEvent wheel;
    wheel.type = InputEvent::Type::Wheel;
    wheel.x = 540;
    wheel.y = 960;
    wheel.wheel = -2;
    renderer->HandleEvent(wheel);
    Frame();
    // The position is 1 at the top and 0 at the bottom. Two notches move 180 of the 1400
    // scrollable units, which gives about 0.87.
    EXPECT_LT(scroll->normalizedPosition, 1);
    EXPECT_EQ(renderer->DrawnRect(items[0])->y, window->ToPixels(480 - 180));

    // A drag scrolls and does not press the item it started on.
    const float before = scroll->normalizedPosition;
    InputEvent e;
    e.type = InputEvent::Type::PointerDown;
    e.x = 540;
    // Inside the view, which spans 480 to 1440. After the wheel this point lies 1000 units into
    // the list, on item 4.
    e.y = 1300;
    renderer->HandleEvent(e);
    e.type = InputEvent::Type::PointerMove;
    for (int i = 0; i < 10; ++i) {
        // Ten moves of 40 add up to 400 units. The list follows the pointer, so the release falls
        // on item 4 again, and it is the drag that keeps it from counting as a click.
        e.y -= 40;
        renderer->HandleEvent(e);
    }
    e.type = InputEvent::Type::PointerUp;
    renderer->HandleEvent(e);
    Frame();
    // The scrollable distance is the content less the view, 1400 units, so a drag of 400 lowers
    // the position by about 0.29.
    EXPECT_NEAR(scroll->normalizedPosition, before - 400.0f / (2360 - 960), 0.01f);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(clicks[i], 0) << i;

    // Scrolled to the bottom, the last item is on screen and can be pressed.
    wheel.wheel = -100;
    renderer->HandleEvent(wheel);
    Frame();
    EXPECT_EQ(scroll->normalizedPosition, 0);
    Tap(items[9]);
    Frame();
    EXPECT_EQ(clicks[9], 1);
}

TEST_F(SceneRendererTest, VibratingShakesTheScreenForAMoment) {
    Engine::Object* canvas = Canvas();
    Engine::Object* box = AddImage(canvas, "Box", 0.25f, 0.25f, 0.75f, 0.75f, kRed);
    Frame();
    const SDL_Rect still = *renderer->DrawnRect(box);
    Engine::Platform::Vibrate();
    bool moved = false;
    for (int i = 0; i < 10; ++i) {
        Frame(0.02f);
        const SDL_Rect r = *renderer->DrawnRect(box);
        // The shake may pass through the resting place in a single frame, so movement in any one
        // of the ten frames is enough.
        moved = moved || r.x != still.x || r.y != still.y;
    }
    EXPECT_TRUE(moved);
    // A full second more lets the shake run out, after which the box must be back at exactly the
    // same pixel.
    Frame(1.0f);
    EXPECT_EQ(renderer->DrawnRect(box)->x, still.x);
    EXPECT_EQ(renderer->DrawnRect(box)->y, still.y);
}

// Every pixel of the window, as the last frame left it.
std::vector<uint32_t> AllPixels(const Render::Window& window) {
    std::vector<uint32_t> pixels(static_cast<size_t>(window.PixelWidth()) * window.PixelHeight());
    // A null rectangle reads the whole window. Rows are packed, so pixel (x, y) is at y *
    // PixelWidth() + x.
    SDL_RenderReadPixels(window.Renderer(), nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(),
                         window.PixelWidth() * 4);
    return pixels;
}

TEST_F(SceneRendererTest, AFrameDrawsOnlyWhatChangedAndLooksAsIfDrawnAnew) {
    // The duel screen with its keyboard and a word card; then steps of play that change a small part.
    runtime->LoadScene("GameScene");
    // Tolerates a scene without this object.
    if (Engine::Object* cover = runtime->Find("Canvas/StartingGame/Cover")) cover->SetActive(false);
    Engine::Object* mine = runtime->FindAllByName("MineTextHolder").at(0);
    Engine::Object* card = runtime->Instantiate(*runtime->FindTemplate("MineWordCard"), mine);
    card->Find("Word")->GetComponent<Engine::Text>()->text = "سلام";
    Frame();
    Frame();
    // A copy, not a reference, so it keeps the old counts while the renderer goes on counting. The
    // two frames before it let the picture settle.
    const Render::FrameCache::Stats before = renderer->FrameStats();
    Frame();
    EXPECT_EQ(renderer->FrameStats().keptFrames, before.keptFrames + 1)
        << "nothing changed, nothing is drawn";

    struct Step {
        const char* label;
        std::function<void()> change;
    };
    Engine::Object* holder = runtime->FindAllByName("MineTextHolder").at(0);
    const Step steps[] = {
        {"a word card's text", [&] { card->Find("Word")->GetComponent<Engine::Text>()->text = "نوروز"; }},
        {"a card's colour", [&] { card->GetComponent<Engine::Image>()->color = kRed; }},
        {"a second card",
         [&] {
             Engine::Object* second = runtime->Instantiate(*runtime->FindTemplate("MineWordCard"), holder);
             second->Find("Word")->GetComponent<Engine::Text>()->text = "زمان";
         }},
        {"a card gone", [&] { card->SetActive(false); }},
    };
    // The steps build on each other and the scene is not reset between them: the second card is
    // still there when the first one goes.
    for (const Step& step : steps) {
        step.change();
        // Read anew in each step, because the renderer and its counters were replaced at the end
        // of the previous one.
        const size_t partial = renderer->FrameStats().partialFrames;
        Frame();
        EXPECT_EQ(renderer->FrameStats().partialFrames, partial + 1)
            << step.label << ": only a part is drawn again";
        // Has to be read before the next Frame, which draws over these pixels.
        const std::vector<uint32_t> kept = AllPixels(*window);
        // A renderer with no past draws the same state in full.
        renderer = std::make_unique<Render::SceneRenderer>(*window);
        Frame();
        EXPECT_EQ(renderer->FrameStats().fullFrames, 1u);
        // Compares every pixel exactly, so even a one-pixel remnant at the edge of a redrawn area
        // fails.
        EXPECT_TRUE(AllPixels(*window) == kept)
            << step.label << ": the redrawn part differs from a full drawing";
    }
}

TEST_F(SceneRendererTest, ANewWindowSizeIsDrawnInFull) {
    Engine::Object* canvas = Canvas();
    AddImage(canvas, "Box", 0.25f, 0.25f, 0.75f, 0.75f, kRed);
    Frame();
    window->Resize(600, 900);
    // Read after the resize and before the frame, so the one added full frame can come only from
    // the new size.
    const size_t full = renderer->FrameStats().fullFrames;
    Frame();
    EXPECT_EQ(renderer->FrameStats().fullFrames, full + 1);
    EXPECT_TRUE(Near(Pixel(540, 960), kRed));
    EXPECT_TRUE(Near(Pixel(100, 100), Engine::Color{31 / 255.0f, 43 / 255.0f, 71 / 255.0f, 1}))
        << "the background";
    ASSERT_EQ(window->PixelWidth(), 600);
    // Column 0 of row 450. At 600 by 900 the scale is 900 / 1920, the design is about 506 pixels
    // wide, and a bar of about 47 remains on each side. The mask drops alpha.
    EXPECT_EQ(AllPixels(*window)[450 * 600] & 0xFFFFFF, 0u) << "the bar beside the design area";
}

}  // namespace
}  // namespace RenderTest
