#pragma once
// Plays the game's clips by name through SDL_mixer. Each source (the music source, the effects source,
// ...) has its own mixer channel, so a new effect cuts the previous one on the same source only, as an
// audio source does. When no audio device can be opened, every call is a silent no-op.

#include <map>
#include <string>
#include <string_view>
#include <vector>

struct Mix_Chunk;

namespace Render {

class SdlAudioBackend {
public:
    // `soundsDir` defaults to the assets' sounds folder; clip NAME is NAME.wav there.
    explicit SdlAudioBackend(std::string soundsDir = "");
    ~SdlAudioBackend();
    SdlAudioBackend(const SdlAudioBackend&) = delete;
    SdlAudioBackend& operator=(const SdlAudioBackend&) = delete;

    // Opens the audio device. False (logged once) when there is none; the game carries on silently.
    bool Open();
    bool IsOpen() const { return open_; }

    // Starts `clip` on `source`, replacing what that source played. volume 0..1.
    void Play(int source, std::string_view clip, float volume, bool loop);
    void Stop(int source);
    void StopAll();
    bool IsPlaying(int source) const;
    void SetVolume(int source, float volume);

    // Loads the clip if needed; false when it does not exist or cannot be decoded.
    bool HasClip(std::string_view clip);

private:
    Mix_Chunk* Clip(std::string_view name);
    int ChannelOf(int source);

    std::string dir_;
    bool open_ = false;
    bool triedOpen_ = false;
    bool subsystem_ = false;
    std::map<std::string, Mix_Chunk*, std::less<>> clips_;  // null for a clip that failed to load
    std::map<int, int> channels_;                           // source -> mixer channel
};

}  // namespace Render
