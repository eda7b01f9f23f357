/*
 * Tracks by clock whether a source is playing, while a replaceable backend makes the sound. A
 * source notes the start time and clip length in Play, and isPlaying compares them with the
 * runtime's unscaled time, so the backend never reports an end. All sources share the one backend
 * slot.
 */
#include "engine/Audio.h"

#include <atomic>

#include "engine/Runtime.h"

namespace Engine {
namespace {

// Plays nothing; every clip lasts one second. Used until the window installs its mixer.
class SilentBackend : public AudioBackend {
public:
    void Play(const AudioSource&) override {}
    void Stop(const AudioSource&) override {}
};

std::shared_ptr<AudioBackend>& BackendSlot() {
    static std::shared_ptr<AudioBackend> backend = std::make_shared<SilentBackend>();
    return backend;
}

}  // namespace

AudioBackend& Audio::Backend() { return *BackendSlot(); }

void Audio::SetBackend(std::shared_ptr<AudioBackend> backend) {
    // Null brings back the silent backend, so Backend() can always dereference the slot.
    BackendSlot() = backend ? std::move(backend) : std::make_shared<SilentBackend>();
}

// The first id is 1; the atomic counter keeps ids distinct across threads.
uint64_t AudioSource::NextId() {
    static std::atomic<uint64_t> next{0};
    return ++next;
}

void AudioSource::Play() {
    playing_ = true;
    Runtime* rt = Runtime::TryCurrent();
    startedAt_ = rt ? rt->unscaledTime() : 0;
    length_ = Audio::Backend().ClipLength(clip);
    Audio::Backend().Play(*this);
}

void AudioSource::Stop() {
    if (!playing_) return;
    playing_ = false;
    Audio::Backend().Stop(*this);
}

void AudioSource::SetVolume(float v) {
    volume = v;
    if (playing_) Audio::Backend().SetVolume(*this);
}

// A one-second clip started at 5.0 still plays at 5.9 and is over at 6.0. Loops last until Stop,
// and a clip of unknown length counts as not playing.
bool AudioSource::isPlaying() const {
    if (!playing_) return false;
    if (loop) return true;
    if (length_ < 0) return false;
    Runtime* rt = Runtime::TryCurrent();
    return !rt || rt->unscaledTime() - startedAt_ < length_;
}

void AudioSource::OnDestroy() { Stop(); }

// The copy gets its own id and starts out stopped, even if this source is playing.
std::unique_ptr<Component> AudioSource::Clone() const {
    auto a = std::make_unique<AudioSource>();
    a->clip = clip;
    a->volume = volume;
    a->loop = loop;
    return a;
}

void RecordingAudioBackend::Play(const AudioSource& s) {
    std::lock_guard lock(mutex_);
    events_.push_back({"play", s.gameObject() ? s.gameObject()->name() : "", s.clip, s.volume, s.loop});
}

void RecordingAudioBackend::Stop(const AudioSource& s) {
    std::lock_guard lock(mutex_);
    events_.push_back({"stop", s.gameObject() ? s.gameObject()->name() : "", s.clip, s.volume, s.loop});
}

std::vector<AudioEvent> RecordingAudioBackend::Events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

std::vector<std::string> RecordingAudioBackend::PlayedClips() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> clips;
    for (const auto& e : events_)
        if (e.action == "play") clips.push_back(e.clip);
    return clips;
}

void RecordingAudioBackend::Clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
}

}  // namespace Engine
