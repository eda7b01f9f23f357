/*
 * Checks the sprite library against its real catalogue: the names and groups that must exist,
 * pictures rendered at an asked or native size, and the behaviour on unknown names and on an
 * unreadable catalogue. Find gives the catalogue entry and LoadSurface the drawn pixels, so the
 * tests compare one with the other.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/Log.h"
#include "render/SpriteLibrary.h"

namespace Render {
namespace {

// Share of pixels that are more than half opaque. It reads 32-bit pixels with alpha in the top
// byte, and steps rows by pitch because a row may be padded. In a 64 by 64 picture, passing the
// 0.05 limit takes at least 205 of the 4096 pixels.
double CoveredFraction(const SDL_Surface* s) {
    size_t covered = 0;
    for (int y = 0; y < s->h; ++y) {
        const auto* row =
            reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < s->w; ++x) covered += (row[x] >> 24) > 128;
    }
    return static_cast<double>(covered) / (s->w * s->h);
}

TEST(SpriteLibrary, TheCatalogueHoldsEveryPictureTheScreensName) {
    SpriteLibrary sprites;
    // Notification icons are named after the notification colours and mood icons after the moods.
    const char* needed[] = {"heart",   "coin",      "hint",    "lock",     "unlock",  "star",     "avatar0",
                            "avatar1", "happy",     "sad",     "shock",    "tired",   "Success",  "Danger",
                            "Error",   "Info",      "Account", "settings", "musicOn", "musicOff", "back",
                            "send",    "backspace", "trophy",  "sword",    "friends", "chat",     "store"};
    for (const char* name : needed) {
        const SpriteInfo* info = sprites.Find(name);
        // A fatal check, since the next lines read through the pointer.
        ASSERT_NE(info, nullptr) << name;
        EXPECT_GT(info->width, 0) << name;
        EXPECT_GT(info->height, 0) << name;
    }
    EXPECT_GE(sprites.Group("avatars").size(), 14u);
    EXPECT_EQ(sprites.Group("moods"), (std::vector<std::string>{"happy", "sad", "shock", "tired"}));
    EXPECT_GE(sprites.Group("slot").size(), 3u);
    int packs = 0;
    for (const char* pack : {"stickers.faces", "stickers.hands", "stickers.party", "stickers.animals"}) {
        EXPECT_EQ(sprites.Group(pack).size(), 6u) << pack;
        packs += !sprites.Group(pack).empty();
    }
    EXPECT_EQ(packs, 4);
}

TEST(SpriteLibrary, EveryPictureLoadsWithVisibleInkAtTheAskedSize) {
    SpriteLibrary sprites;
    const auto names = sprites.Names();
    ASSERT_FALSE(names.empty());
    for (const std::string& name : names) {
        const SurfacePtr picture = sprites.LoadSurface(name, 64, 64);
        ASSERT_NE(picture, nullptr) << name;
        EXPECT_EQ(picture->w, 64) << name;
        EXPECT_EQ(picture->h, 64) << name;
        EXPECT_GT(CoveredFraction(picture.get()), 0.05) << name << " is (nearly) blank";
    }
}

TEST(SpriteLibrary, WithoutASizeAPictureLoadsAtItsNativeSize) {
    SpriteLibrary sprites;
    const SpriteInfo* info = sprites.Find("avatar0");
    ASSERT_NE(info, nullptr);
    const SurfacePtr picture = sprites.LoadSurface("avatar0");
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->w, info->width);
    EXPECT_EQ(picture->h, info->height);
}

TEST(SpriteLibrary, AnUnknownNameIsWarnedAboutOnce) {
    Engine::LogCapture log;
    SpriteLibrary sprites;
    EXPECT_EQ(sprites.Find("noSuchSprite"), nullptr);
    EXPECT_EQ(sprites.LoadSurface("noSuchSprite", 32, 32), nullptr);
    EXPECT_EQ(sprites.LoadSurface("noSuchSprite", 64, 64), nullptr);
    // Three failed lookups, through two methods and at two sizes, share a single warning.
    EXPECT_EQ(log.Count("\"noSuchSprite\""), 1u);
}

TEST(SpriteLibrary, ABrokenCatalogueLeavesTheLibraryEmpty) {
    const auto dir = std::filesystem::temp_directory_path() / "brenvo_render_broken_sprites";
    std::filesystem::create_directories(dir);
    // The JSON stops after a key, so it cannot be parsed. The temporary stream closes at the end
    // of this statement, which puts the text on disk before the library reads it.
    std::ofstream(dir / "sprites.json") << "{ \"sprites\": { \"heart\": ";
    Engine::LogCapture log;
    SpriteLibrary sprites(dir.string());
    EXPECT_TRUE(sprites.Names().empty());
    EXPECT_TRUE(log.Contains("broken sprite catalogue"));
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace Render
