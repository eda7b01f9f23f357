/*
 * Plays named WAV files through SDL_mixer, giving each source number a mixer channel of its own.
 * Open has to succeed first: until then the play, stop and volume calls do nothing and clip
 * lookups give null, so a machine without sound runs silently. Clips are loaded on first use and
 * kept until destruction.
 */
#include "render/SdlAudioBackend.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>

#include "engine/Log.h"
#include "engine/Paths.h"

namespace Render {
namespace {

// NaN and infinity give silence, since NaN would pass through the clamp. 0.5 gives half of
// MIX_MAX_VOLUME.
int MixVolume(float volume) {
    if (!std::isfinite(volume)) return 0;
    return static_cast<int>(std::lround(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME));
}

}  // namespace

SdlAudioBackend::SdlAudioBackend(std::string soundsDir)
    : dir_(soundsDir.empty() ? Engine::Paths::Asset("sounds") : std::move(soundsDir)) {}

// The order matters: channels stop before their chunks are freed, and both come before the mixer
// and the SDL subsystem close.
SdlAudioBackend::~SdlAudioBackend() {
    if (open_) {
        Mix_HaltChannel(-1);
        for (auto& [name, chunk] : clips_) {
            if (chunk != nullptr) Mix_FreeChunk(chunk);
        }
        Mix_CloseAudio();
    }
    if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlAudioBackend::Open() {
    // The first outcome stands; a failed device is not tried again.
    if (triedOpen_) return open_;
    triedOpen_ = true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        Engine::Log::Warning(std::string("[Audio] no audio device, playing silently: ") + SDL_GetError());
        return false;
    }
    subsystem_ = true;
    if (Mix_OpenAudio(MIX_DEFAULT_FREQUENCY, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        Engine::Log::Warning(std::string("[Audio] no audio device, playing silently: ") + Mix_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        subsystem_ = false;
        return false;
    }
    Mix_AllocateChannels(8);
    open_ = true;
    return true;
}

Mix_Chunk* SdlAudioBackend::Clip(std::string_view name) {
    if (!open_) return nullptr;
    if (const auto it = clips_.find(name); it != clips_.end()) return it->second;
    const std::string path = dir_ + "/" + std::string(name) + ".wav";
    Mix_Chunk* chunk = Mix_LoadWAV(path.c_str());
    if (chunk == nullptr) {
        Engine::Log::Warning("[Audio] cannot load clip \"" + std::string(name) + "\": " + Mix_GetError());
    }
    // A failed load is stored as null too, so the file is tried and the warning logged only once
    // per name.
    clips_.emplace(std::string(name), chunk);
    return chunk;
}

bool SdlAudioBackend::HasClip(std::string_view clip) { return Clip(clip) != nullptr; }

int SdlAudioBackend::ChannelOf(int source) {
    if (const auto it = channels_.find(source); it != channels_.end()) return it->second;
    // Entries are never removed, so the map's size is the next free channel: sources 7 and 3 get
    // channels 0 and 1. The ninth source needs channel 8 and raises the pool to 16.
    const int channel = static_cast<int>(channels_.size());
    if (channel >= Mix_AllocateChannels(-1)) Mix_AllocateChannels(channel + 8);
    channels_[source] = channel;
    return channel;
}

void SdlAudioBackend::Play(int source, std::string_view clip, float volume, bool loop) {
    if (!open_) return;
    Mix_Chunk* chunk = Clip(clip);
    const int channel = ChannelOf(source);
    // Stops the old sound before the null check, so a missing clip still silences the source.
    Mix_HaltChannel(channel);
    if (chunk == nullptr) return;
    Mix_Volume(channel, MixVolume(volume));
    if (Mix_PlayChannel(channel, chunk, loop ? -1 : 0) < 0) {
        Engine::Log::Warning("[Audio] cannot play \"" + std::string(clip) + "\": " + Mix_GetError());
    }
}

void SdlAudioBackend::Stop(int source) {
    if (!open_) return;
    if (const auto it = channels_.find(source); it != channels_.end()) Mix_HaltChannel(it->second);
}

void SdlAudioBackend::StopAll() {
    if (open_) Mix_HaltChannel(-1);
}

bool SdlAudioBackend::IsPlaying(int source) const {
    if (!open_) return false;
    const auto it = channels_.find(source);
    return it != channels_.end() && Mix_Playing(it->second) != 0;
}

void SdlAudioBackend::SetVolume(int source, float volume) {
    if (!open_) return;
    // A source that has not played yet gets its channel here; Play later sets its own volume on
    // it.
    Mix_Volume(ChannelOf(source), MixVolume(volume));
}

}  // namespace Render
