/*
 * Checks how a window is placed on a display, how the 1080 by 1920 design maps to pixels and back,
 * and how wheel input is reported. It also paints a sample screen with text, shapes and sprites.
 * That screen is saved to a picture, loaded again and probed at chosen pixels. The windows are
 * headless, and the default of 540 by 960 is exactly half the design size, so pixel coordinates
 * are design units divided by two.
 */
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cmath>

#include "SdlTestEnvironment.h"
#include "render/Painter.h"
#include "render/SpriteLibrary.h"
#include "render/TextShaper.h"
#include "render/Window.h"

namespace Render {
namespace {

WindowOptions Headless(int width = 540, int height = 960) {
    WindowOptions o;
    o.width = width;
    o.height = height;
    o.headless = true;
    return o;
}

TEST(Window, AWindowFitsTheDisplayInTheDesignsShapeAndAPairStandsSideBySide) {
    struct Case {
        const char* what;
        SDL_Rect usable;
        // -1 places a single window, 0 is the left one of a pair and 1 the right one.
        int slot;
        SDL_Rect expected;
    };
    // The usable height less a title bar above and below; a pair splits the width less a gap.
    const Case cases[] = {
        {"800 high, centred", {0, 0, 1280, 800}, -1, {437, 40, 405, 720}},
        {"under a top panel", {0, 27, 1920, 1053}, -1, {686, 67, 547, 973}},
        {"left of a pair", {0, 0, 1280, 800}, 0, {227, 40, 405, 720}},
        {"right of a pair", {0, 0, 1280, 800}, 1, {648, 40, 405, 720}},
        {"a narrow display limits a pair by width", {0, 0, 600, 1000}, 1, {308, 240, 292, 519}},
        {"on a second display", {1920, 0, 1280, 800}, -1, {2357, 40, 405, 720}},
    };
    for (const Case& c : cases) {
        // For 1280 by 800 the height is 800 - 80 = 720, the width 720 * 9 / 16 = 405, and x is 437
        // after rounding down. A pair adds a gap of 16, so 826 units are centred from 227. At 600
        // wide each of a pair gets (600 - 16) / 2 = 292, and the height follows as 519.
        const SDL_Rect r = PlaceOnDisplay(c.usable, 1080, 1920, c.slot);
        EXPECT_EQ(r.x, c.expected.x) << c.what;
        EXPECT_EQ(r.y, c.expected.y) << c.what;
        EXPECT_EQ(r.w, c.expected.w) << c.what;
        EXPECT_EQ(r.h, c.expected.h) << c.what;
        EXPECT_LE(r.y + r.h + 40, c.usable.y + c.usable.h) << c.what << ": the bottom rows stay on screen";
        // Whole pixels cannot hold 9:16 exactly, hence the tolerance.
        EXPECT_NEAR(static_cast<double>(r.w) / r.h, 1080.0 / 1920, 0.01) << c.what;
        if (c.slot == 0) {
            const SDL_Rect right = PlaceOnDisplay(c.usable, 1080, 1920, 1);
            EXPECT_GE(right.x, r.x + r.w) << c.what << ": the pair does not overlap";
        }
    }
}

TEST(Window, TheDesignAreaIsScaledToFitAndCentred) {
    struct Case {
        int width, height;
        float scale;
        int barX, barY;  // size of the bars on each side
    };
    // The scale is the smaller of width / 1080 and height / 1920. For 1000 by 1000 that is 0.52,
    // the design becomes 562.5 wide, and 437.5 pixels are left for two bars.
    const Case cases[] = {
        {540, 960, 0.5f, 0, 0},                // exactly 9:16
        {1000, 1000, 1000.0f / 1920, 219, 0},  // square: bars left and right
        {540, 1200, 0.5f, 0, 120},             // taller: bars above and below
    };
    Window window(Headless());
    ASSERT_TRUE(window.Ok());
    for (const Case& c : cases) {
        window.Resize(c.width, c.height);
        ASSERT_EQ(window.PixelWidth(), c.width);
        ASSERT_EQ(window.PixelHeight(), c.height);
        EXPECT_FLOAT_EQ(window.Scale(), c.scale) << c.width << "x" << c.height;
        const SDL_Rect all = window.ToPixels({0, 0, 1080, 1920});
        EXPECT_NEAR(all.x, c.barX, 1) << c.width << "x" << c.height;
        EXPECT_NEAR(all.y, c.barY, 1) << c.width << "x" << c.height;
        EXPECT_NEAR(all.x * 2 + all.w, c.width, 1);
        EXPECT_NEAR(all.y * 2 + all.h, c.height, 1);

        float x = 0, y = 0;
        EXPECT_TRUE(window.ToDesign(c.width / 2, c.height / 2, x, y));
        // One pixel covers about two design units at these scales, so the centre can be off by
        // that much.
        EXPECT_NEAR(x, 540, 2.5f);
        EXPECT_NEAR(y, 960, 2.5f);
        if (c.barX > 0) {
            EXPECT_FALSE(window.ToDesign(0, c.height / 2, x, y)) << "a press on the bar is outside";
        }
        if (c.barY > 0) {
            EXPECT_FALSE(window.ToDesign(c.width / 2, 0, x, y)) << "a press on the bar is outside";
        }
    }
}

TEST(Window, TouchingRectanglesTouchOnScreen) {
    Window window(Headless(577, 1000));  // a scale that does not divide evenly
    ASSERT_TRUE(window.Ok());
    for (float x = 0; x < 1000; x += 33.3f) {
        // At this scale 33.3 units are about 17.3 pixels. Neighbours meet only if the shared edge
        // is rounded the same way for both; rounding each width by itself would leave gaps or
        // overlaps.
        const SDL_Rect a = window.ToPixels({x, 10, 33.3f, 50});
        const SDL_Rect b = window.ToPixels({x + 33.3f, 10, 33.3f, 50});
        EXPECT_EQ(a.x + a.w, b.x) << x;
    }
}

TEST(Window, TheWheelIsReportedWithItsDirection) {
    Window window(Headless());
    ASSERT_TRUE(window.Ok());
    // Clears events left from creating the window, so the count of one below is the wheel event
    // alone.
    window.PollEvents();
    for (const int notches : {2, -1}) {
        SDL_Event ev{};
        ev.type = SDL_MOUSEWHEEL;
        // The event names this window as its target, as a real one from SDL would.
        ev.wheel.windowID = SDL_GetWindowID(window.Handle());
        ev.wheel.y = notches;
        ev.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
        SDL_PushEvent(&ev);
        const auto events = window.PollEvents();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].type, InputEvent::Type::Wheel);
        EXPECT_EQ(events[0].wheel, notches) << "positive scrolls towards the top";
    }
}

// Draws a label centred in `box` (design units).
void Label(Window& window, Painter& painter, TextShaper& shaper, const char* text, DesignRect box, float size,
           Colour colour, FontFace face = FontFace::Regular) {
    TextStyle style;
    style.face = face;
    style.size = window.ToPixels(size);
    style.colour = colour;
    style.align = TextAlign::Center;
    const SDL_Rect px = window.ToPixels(box);
    // Centring happens within the wrap width, so it equals the box and the text is drawn from the
    // box's left edge.
    style.wrapWidth = px.w;
    const auto shaped = shaper.Shape(text, style);
    // Half of the spare height goes above the text: a box of 70 pixels with 30 of text starts 20
    // down.
    painter.DrawText(*shaped, px.x, px.y + (px.h - shaped->Height()) / 2);
}

// Expects a surface with 32 bits per pixel and a point inside it. Rows are found by pitch, which
// may be larger than the width in bytes.
SDL_Color PixelOf(SDL_Surface* s, int x, int y) {
    const auto* row =
        reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) + y * s->pitch);
    SDL_Color c;
    SDL_GetRGBA(row[x], s->format, &c.r, &c.g, &c.b, &c.a);
    return c;
}

// Each colour channel may differ by up to 5; alpha is not compared.
bool Near(SDL_Color a, Colour b) {
    return std::abs(a.r - b.r) < 6 && std::abs(a.g - b.g) < 6 && std::abs(a.b - b.b) < 6;
}

// A sample screen: a top bar with coins and hearts, a title, a mixed line, a picture, a card of wrapped
// text, a button and the four moods.
void DrawDemo(Window& window, const std::string& path) {
    // The shaper is built on the font library, so the library is declared first and destroyed
    // last.
    FontLibrary fonts;
    TextShaper shaper(fonts);
    SpriteLibrary sprites;
    Painter painter(window.Renderer());

    window.BeginFrame(Palette::Background);
    // Top bar: coins and hearts.
    painter.FillRoundedRect(window.ToPixels({40, 40, 1000, 140}), window.ToPixels(40),
                            Palette::BackgroundLight);
    // Sprites are requested at the pixel size they will fill, so they follow the scale of the
    // window.
    painter.DrawTexture(sprites.Texture(window.Renderer(), "coin", window.ToPixels(96), window.ToPixels(96)),
                        window.ToPixels({880, 62, 96, 96}));
    Label(window, painter, shaper, "۲۵۰۰ سکه", {600, 40, 280, 140}, 52, Palette::Accent, FontFace::Bold);
    painter.DrawTexture(sprites.Texture(window.Renderer(), "heart", window.ToPixels(96), window.ToPixels(96)),
                        window.ToPixels({100, 62, 96, 96}));
    Label(window, painter, shaper, "5 قلب", {200, 40, 200, 140}, 52, Palette::Text, FontFace::Bold);

    Label(window, painter, shaper, "زنجیرهٔ کلمات", {0, 230, 1080, 180}, 120, Palette::Text, FontFace::Bold);
    Label(window, painter, shaper, "امتیاز شما: 1250 از 2000", {0, 410, 1080, 90}, 56, Palette::TextMuted);

    painter.DrawTexture(
        sprites.Texture(window.Renderer(), "avatarFox", window.ToPixels(280), window.ToPixels(280)),
        window.ToPixels({400, 540, 280, 280}));

    painter.FillRoundedRect(window.ToPixels({90, 880, 900, 420}), window.ToPixels(48), Palette::Card);
    Label(window, painter, shaper,
          "هر کلمه باید با آخرین حرف کلمهٔ قبلی شروع شود. "
          "تا پیش از پایان 15 ثانیه کلمه‌ای بفرستید، "
          "وگرنه نوبت به حریف می‌رسد!",
          {150, 900, 780, 380}, 50, Palette::TextDark);

    // The button: a darker copy below gives it depth.
    const DesignRect button{240, 1420, 600, 170};
    // Drawn first and 14 units lower, so the face painted next leaves a dark strip at the bottom.
    // A radius of 85, half the height, makes the ends fully round.
    painter.FillRoundedRect(window.ToPixels({button.x, button.y + 14, button.w, button.h}),
                            window.ToPixels(85), Palette::PrimaryDark);
    painter.FillRoundedRect(window.ToPixels(button), window.ToPixels(85), Palette::Primary);
    Label(window, painter, shaper, "شروع بازی", button, 72, Palette::Text, FontFace::Bold);

    const char* moods[] = {"happy", "sad", "shock", "tired"};
    for (int i = 0; i < 4; ++i) {
        painter.DrawTexture(
            sprites.Texture(window.Renderer(), moods[i], window.ToPixels(150), window.ToPixels(150)),
            window.ToPixels({150.0f + i * 210, 1680, 150, 150}));
    }

    // Saved before Present, since SDL does not keep the back buffer's content after it. A failed
    // ASSERT leaves only this function, so the calling test has to check for it.
    ASSERT_TRUE(window.SaveScreenshot(path));
    window.Present();
}

TEST(Window, DemoScreenDrawsTextButtonAndPictures) {
    {
        // Full design resolution, for people to look at closely.
        Window large(Headless(1080, 1920));
        ASSERT_TRUE(large.Ok());
        DrawDemo(large, RenderTest::OutputPath("demo-1080x1920.png"));
    }
    Window window(Headless());
    ASSERT_TRUE(window.Ok());
    const std::string path = RenderTest::OutputPath("demo.png");
    DrawDemo(window, path);
    // Without the picture from DrawDemo there is nothing to load, so the test ends here.
    if (HasFatalFailure()) return;

    SDL_Surface* loaded = IMG_Load(path.c_str());
    ASSERT_NE(loaded, nullptr);
    // Converted because PixelOf reads 32-bit pixels, whatever format the loaded picture has. The
    // result is a separate surface, so the loaded one can be freed.
    SDL_Surface* shot = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(loaded);
    ASSERT_EQ(shot->w, 540);
    ASSERT_EQ(shot->h, 960);
    EXPECT_TRUE(Near(PixelOf(shot, 5, 300), Palette::Background));
    // This is design (300, 1440), on the button's face but left of its centred label.
    EXPECT_TRUE(Near(PixelOf(shot, 150, 720), Palette::Primary)) << "button face";
    // Design (300, 1280) is at the lower end of the text box, still on the card and below the
    // wrapped lines.
    EXPECT_TRUE(Near(PixelOf(shot, 150, 640), Palette::Card)) << "card";
    // The corner of a rounded button shows the background.
    EXPECT_TRUE(Near(PixelOf(shot, 121, 711), Palette::Background));
    // The heart is red somewhere in its square.
    bool red = false;
    // The heart was drawn at design (100, 62) with a size of 96, which is pixels 50 to 98 across
    // and 31 to 79 down.
    for (int y = 31; y < 79 && !red; ++y) {
        for (int x = 50; x < 98 && !red; ++x) {
            const SDL_Color c = PixelOf(shot, x, y);
            red = c.r > 180 && c.g < 90 && c.b < 90;
        }
    }
    EXPECT_TRUE(red);
    SDL_FreeSurface(shot);
}

}  // namespace
}  // namespace Render
