/*
 * Checks the sound clips first as files and then as played by the SDL backend. The first test
 * loads each wave through SDL and measures its format, length and loudness; the others open a
 * backend and play clips by name on numbered sources, each with its own playing state. One clip
 * table serves both the file checks and the check that the backend knows every name. The last test
 * makes opening fail through an SDL hint, which it must undo afterwards.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "engine/Log.h"
#include "engine/Paths.h"
#include "render/SdlAudioBackend.h"

namespace Render {
namespace {

// `music` selects the length limits, 8 to 30 s against at most 2.5 s, and whether the loop seam is
// checked.
struct ClipCase {
    const char* name;
    bool music;
};

// Every clip the game asks for by name.
const ClipCase kClips[] = {
    {"mainMenu", true},
    {"online", true},
    {"offline", true},
    {"win", false},
    {"lose", false},
    {"CasinoReward", false},
    {"error", false},
    {"storePanelSwipe", false},
    {"click", false},
    {"success", false},
    {"achivement", false},
    {"MsgNotif", false},
    {"swipe", false},
    {"SendWord", false},
    {"yes", false},
    {"yeah", false},
    {"KeyboardBtnClick", false},
    {"Hoora", false},
    {"emojiSound", false},
    {"MainButtonMenu", false},
};

TEST(SoundClips, EveryClipIsAnAudibleUnclippedWave) {
    for (const ClipCase& c : kClips) {
        const std::string path = Engine::Paths::Asset(std::string("sounds/") + c.name + ".wav");
        SDL_AudioSpec wav;
        Uint8* data = nullptr;
        Uint32 bytes = 0;
        // SDL allocates the sample buffer, and SDL_FreeWAV at the end of the loop body releases
        // it. A clip that fails to load ends the test, as nothing below works without its data.
        ASSERT_NE(SDL_LoadWAV(path.c_str(), &wav, &data, &bytes), nullptr) << path << ": " << SDL_GetError();
        EXPECT_EQ(wav.format, AUDIO_S16LSB) << c.name;
        EXPECT_EQ(wav.channels, 1) << c.name;
        const auto* samples = reinterpret_cast<const int16_t*>(data);
        // Two bytes per sample and one channel, so samples equal frames: 2646 bytes are 1323
        // samples, or 0.06 s at 22050 Hz.
        const size_t count = bytes / 2;
        const double seconds = static_cast<double>(count) / wav.freq;
        int peak = 0;
        // Widened to int before abs, because the magnitude of -32768 does not fit in 16 bits.
        for (size_t i = 0; i < count; ++i) peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
        if (c.music) {
            EXPECT_GE(seconds, 8.0) << c.name;
            EXPECT_LE(seconds, 30.0) << c.name;
            // A loop restarts without a click: the step from its last sample to its first is no bigger than
            // the steps inside the clip.
            int largestStep = 0;
            for (size_t i = 1; i < count; ++i)
                largestStep = std::max(largestStep, std::abs(samples[i] - samples[i - 1]));
            // If the largest step inside is 900, a clip ending at 400 and starting at -300 passes
            // with a step of 700.
            EXPECT_LE(std::abs(samples[count - 1] - samples[0]), largestStep) << c.name;
        } else {
            EXPECT_GT(seconds, 0.02) << c.name;
            EXPECT_LE(seconds, 2.5) << c.name;
        }
        // Multiplying before dividing keeps the integer arithmetic exact enough: the peak must lie
        // above 9830 and below 31128.
        EXPECT_GT(peak, 32767 * 3 / 10) << c.name << " is too quiet";
        EXPECT_LT(peak, 32767 * 95 / 100) << c.name << " clips";
        SDL_FreeWAV(data);
    }
}

// Polls every 10 ms for about two seconds at most. The final query decides, so a clip that ends
// during the last sleep still counts as stopped.
bool WaitUntilStopped(const SdlAudioBackend& audio, int source) {
    for (int i = 0; i < 200 && audio.IsPlaying(source); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return !audio.IsPlaying(source);
}

TEST(SdlAudioBackend, SourcesPlayStopAndLoopIndependently) {
    SdlAudioBackend audio;
    ASSERT_TRUE(audio.Open());
    for (const ClipCase& c : kClips) EXPECT_TRUE(audio.HasClip(c.name)) << c.name;

    const int music = 0, effects = 1;
    audio.Play(music, "mainMenu", 0.5f, true);
    audio.Play(effects, "click", 1.0f, false);
    EXPECT_TRUE(audio.IsPlaying(music));
    EXPECT_TRUE(audio.IsPlaying(effects));
    EXPECT_TRUE(WaitUntilStopped(audio, effects)) << "a short effect should end by itself";
    EXPECT_TRUE(audio.IsPlaying(music)) << "the end of an effect must not touch the music";

    audio.Stop(music);
    EXPECT_FALSE(audio.IsPlaying(music));

    // A looping clip outlives its own length (click lasts 60 ms).
    audio.Play(effects, "click", 1.0f, true);
    // Five times the clip's length, so without looping it would have ended long before the check.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(audio.IsPlaying(effects));
    audio.Play(effects, "SendWord", 1.0f, false);  // replaces the loop on that source
    EXPECT_TRUE(WaitUntilStopped(audio, effects));

    audio.Play(7, "win", 0.2f, false);
    audio.StopAll();
    EXPECT_FALSE(audio.IsPlaying(7));
    EXPECT_FALSE(audio.IsPlaying(42)) << "a source that never played";
}

TEST(SdlAudioBackend, AnUnknownClipIsWarnedAboutAndSilencesTheSource) {
    Engine::LogCapture log;
    SdlAudioBackend audio;
    ASSERT_TRUE(audio.Open());
    // Music plays first, so that the silence checked below comes from the unknown name and not
    // from a source that was idle anyway.
    audio.Play(0, "mainMenu", 1.0f, true);
    audio.Play(0, "noSuchClip", 1.0f, false);
    EXPECT_FALSE(audio.IsPlaying(0));
    // Asking again for the same missing clip adds no second warning.
    audio.Play(0, "noSuchClip", 1.0f, false);
    EXPECT_EQ(log.Count("\"noSuchClip\""), 1u);
    EXPECT_FALSE(audio.HasClip("noSuchClip"));
}

TEST(SdlAudioBackend, WithoutAnAudioDeviceEveryCallIsSilent) {
    // Override priority makes the hint win over a driver named in the environment, so opening
    // fails on every machine.
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "nosuchdriver", SDL_HINT_OVERRIDE);
    {
        Engine::LogCapture log;
        // The inner block destroys the backend before the hint is restored.
        SdlAudioBackend audio;
        EXPECT_FALSE(audio.Open());
        EXPECT_FALSE(audio.IsOpen());
        audio.Play(0, "mainMenu", 1.0f, true);
        audio.SetVolume(0, 0.5f);
        EXPECT_FALSE(audio.IsPlaying(0));
        audio.Stop(0);
        audio.StopAll();
        EXPECT_FALSE(audio.HasClip("click"));
        EXPECT_EQ(log.Count("no audio device"), 1u);
        EXPECT_FALSE(audio.Open()) << "a second attempt neither retries nor logs again";
        EXPECT_EQ(log.Count("no audio device"), 1u);
    }
    // Without this, later tests in the same process would also ask for the missing driver.
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, nullptr, SDL_HINT_OVERRIDE);
    SDL_ResetHint(SDL_HINT_AUDIODRIVER);
}

}  // namespace
}  // namespace Render
