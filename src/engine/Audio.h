#pragma once
// Audio sources over a backend. The window plays clips through SDL_mixer; tests use the recording
// backend. Clips are known by name; their lengths come from the clip table so a source knows when a
// one-shot clip has finished.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/Object.h"

namespace Engine {

class AudioSource;

class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    virtual void Play(const AudioSource& source) = 0;
    virtual void Stop(const AudioSource& source) = 0;
    virtual void SetVolume(const AudioSource& source) { (void)source; }
    // Length of a clip in seconds, or a negative number when the backend does not know the clip.
    virtual double ClipLength(const std::string& clip) const {
        (void)clip;
        return 1.0;
    }
};

class Audio {
public:
    static AudioBackend& Backend();
    static void SetBackend(std::shared_ptr<AudioBackend> backend);
};

class AudioSource : public Component {
public:
    std::string clip;
    float volume = 1;
    bool loop = false;

    void Play();
    void Stop();
    void SetVolume(float v);
    bool isPlaying() const;
    uint64_t Id() const { return id_; }

    void OnDestroy() override;
    std::unique_ptr<Component> Clone() const override;

private:
    static uint64_t NextId();
    uint64_t id_ = NextId();
    bool playing_ = false;
    double startedAt_ = 0;
    double length_ = 0;
};

struct AudioEvent {
    std::string action;  // "play" or "stop"
    std::string source;  // name of the source's object
    std::string clip;
    float volume = 0;
    bool loop = false;
};

// Remembers what was played; thread-safe.
class RecordingAudioBackend : public AudioBackend {
public:
    void Play(const AudioSource& source) override;
    void Stop(const AudioSource& source) override;
    std::vector<AudioEvent> Events() const;
    std::vector<std::string> PlayedClips() const;
    void Clear();

private:
    mutable std::mutex mutex_;
    std::vector<AudioEvent> events_;
};

}  // namespace Engine
