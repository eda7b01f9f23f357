#pragma once
// The engine's audio sources played through the window's mixer: each source gets its own mixer
// channel, and a clip's length comes from its WAV header, so a one-shot source knows when it ended even
// when no audio device could be opened.

#include <map>
#include <memory>
#include <string>

#include "engine/Audio.h"
#include "render/SdlAudioBackend.h"

namespace Render {

// Seconds of sound in a WAV file, or a negative number when the file is missing or not a PCM wave.
double WavSeconds(const std::string& path);

class EngineAudioBackend : public Engine::AudioBackend {
public:
    // `soundsDir` defaults to the assets' sounds folder. Opens the audio device; without one it plays
    // silently.
    explicit EngineAudioBackend(std::string soundsDir = "");
    ~EngineAudioBackend() override;

    void Play(const Engine::AudioSource& source) override;
    void Stop(const Engine::AudioSource& source) override;
    void SetVolume(const Engine::AudioSource& source) override;
    double ClipLength(const std::string& clip) const override;

    SdlAudioBackend& Mixer() { return mixer_; }
    bool IsPlaying(const Engine::AudioSource& source) const;

private:
    int SourceOf(const Engine::AudioSource& source);

    std::string dir_;
    SdlAudioBackend mixer_;
    std::map<uint64_t, int> sources_;  // engine source id -> mixer source
    mutable std::map<std::string, double> lengths_;
};

}  // namespace Render
