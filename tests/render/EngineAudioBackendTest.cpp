/*
 * Writes small wave files to a temporary directory and checks the lengths the backend reads from
 * them, then plays engine audio sources through the real mixer. The second test uses such a length
 * to move the game clock just past the end of a one-shot sound while the music loops on.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "engine/Audio.h"
#include "engine/Paths.h"
#include "engine/Runtime.h"
#include "render/EngineAudioBackend.h"

namespace Render {
namespace {

// Writes the lowest byte first, as RIFF requires, whatever the host's byte order: 44100 is 0xAC44
// and goes out as 44 AC 00 00.
void Put32(std::ofstream& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void Put16(std::ofstream& out, uint16_t v) {
    out.put(static_cast<char>(v & 0xFF));
    out.put(static_cast<char>(v >> 8));
}

// A silent PCM wave with an extra chunk before its samples, as some editors write them.
void WriteWave(const std::string& path, uint32_t rate, uint16_t channels, uint32_t frames) {
    std::ofstream out(path, std::ios::binary);
    const uint32_t dataBytes = frames * channels * 2;
    out.write("RIFF", 4);
    // The RIFF size counts what follows this field: 48 bytes of headers and extra chunk plus the
    // samples, so 22098 for 22050 bytes of data.
    Put32(out, 4 + 8 + 16 + 8 + 3 + 1 + 8 + dataBytes);
    out.write("WAVEfmt ", 8);
    Put32(out, 16);
    // The format fields have a fixed order: PCM tag, channels, sample rate, bytes per second,
    // bytes per frame, bits per sample.
    Put16(out, 1);
    Put16(out, channels);
    Put32(out, rate);
    Put32(out, rate * channels * 2);
    Put16(out, static_cast<uint16_t>(channels * 2));
    Put16(out, 16);
    out.write("LIST", 4);
    // The declared length leaves out the padding byte. A reader that does not round up to even
    // would look for "data" one byte too early.
    Put32(out, 3);
    out.write("abc\0", 4);  // odd length, padded
    out.write("data", 4);
    Put32(out, dataBytes);
    out << std::string(dataBytes, '\0');
}

TEST(EngineAudioBackend, ClipLengthsComeFromTheWaveHeader) {
    const std::string dir = (std::filesystem::temp_directory_path() / "brenvo-render-wav").string();
    std::filesystem::create_directories(dir);
    WriteWave(dir + "/half.wav", 22050, 1, 11025);
    // 88200 frames at 44100 Hz last 2 s; counting the samples of both channels would give 4.
    WriteWave(dir + "/stereo.wav", 44100, 2, 88200);
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is read.
    std::ofstream(dir + "/text.wav") << "not a wave at all";
    struct Case {
        const char* clip;
        double seconds;  // negative: unknown
    };
    const Case cases[] = {{"half", 0.5}, {"stereo", 2.0}, {"text", -1}, {"missing", -1}};
    EngineAudioBackend audio(dir);
    for (const Case& c : cases) {
        if (c.seconds < 0) {
            EXPECT_LT(audio.ClipLength(c.clip), 0) << c.clip;
        } else {
            EXPECT_NEAR(audio.ClipLength(c.clip), c.seconds, 1e-6) << c.clip;
        }
    }
    EngineAudioBackend shipped;
    EXPECT_NEAR(shipped.ClipLength("click"), 0.06, 0.005) << "the shipped clips by default";
    std::filesystem::remove_all(dir);
}

TEST(EngineAudioBackend, EngineSourcesPlayOnTheirOwnChannels) {
    Engine::Runtime runtime;
    auto audio = std::make_shared<EngineAudioBackend>();
    ASSERT_TRUE(audio->Mixer().IsOpen());
    Engine::Audio::SetBackend(audio);
    Engine::Object* host = runtime.CreateObject("Sound");
    auto* music = host->AddChild("Music")->AddComponent<Engine::AudioSource>();
    auto* efx = host->AddChild("Efx")->AddComponent<Engine::AudioSource>();
    music->clip = "mainMenu";
    music->loop = true;
    efx->clip = "click";
    music->Play();
    efx->Play();
    EXPECT_TRUE(audio->IsPlaying(*music));
    EXPECT_TRUE(audio->IsPlaying(*efx));
    // A one-shot source ends on the game clock after its clip's length.
    runtime.RunFor(audio->ClipLength("click") + 0.05);
    EXPECT_FALSE(efx->isPlaying());
    EXPECT_TRUE(music->isPlaying());
    music->SetVolume(0.2f);
    music->Stop();
    EXPECT_FALSE(audio->IsPlaying(*music));
    // Takes the backend out of the engine before the runtime and the sources go out of scope.
    Engine::Audio::SetBackend(nullptr);
}

}  // namespace
}  // namespace Render
