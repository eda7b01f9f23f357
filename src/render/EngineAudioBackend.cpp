/*
 * Maps the engine's audio sources to small mixer numbers and forwards play, stop and volume calls
 * to the mixer under them. A number is given out on the first Play; the other calls only look it
 * up and do nothing for a source that never played. Clip lengths are read from the WAV header
 * alone and remembered per clip name, independently of the mixer.
 */
#include "render/EngineAudioBackend.h"

#include <cstdint>
#include <fstream>
#include <vector>

#include "engine/Paths.h"

namespace Render {
namespace {

// Assembles the little-endian value byte by byte, whatever the machine's own order: 10 27 00 00 in
// hex gives 10000. The casts come before the shifts so that a high top byte does not shift into
// the sign bit of an int.
uint32_t Le32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

double WavSeconds(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char head[12];
    if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return -1;
    if (std::string(reinterpret_cast<char*>(head), 4) != "RIFF" ||
        std::string(reinterpret_cast<char*>(head) + 8, 4) != "WAVE")
        return -1;
    uint32_t byteRate = 0;
    // Chunks follow one another, each padded to an even length; "fmt " carries the byte rate.
    for (int guard = 0; guard < 64; ++guard) {
        unsigned char chunk[8];
        if (!in.read(reinterpret_cast<char*>(chunk), sizeof chunk)) return -1;
        const std::string id(reinterpret_cast<char*>(chunk), 4);
        const uint32_t size = Le32(chunk + 4);
        if (id == "fmt ") {
            if (size < 16) return -1;
            std::vector<unsigned char> fmt(size);
            if (!in.read(reinterpret_cast<char*>(fmt.data()), size)) return -1;
            byteRate = Le32(fmt.data() + 8);
            if (size % 2 == 1) in.ignore(1);
        } else if (id == "data") {
            // The length is the data size over the bytes per second: 352800 bytes at 176400 per
            // second last 2 seconds. A data chunk that precedes "fmt " finds a rate of 0 and gives
            // -1.
            return byteRate > 0 ? static_cast<double>(size) / byteRate : -1;
        } else {
            // Widening before the addition keeps the padding byte from overflowing 32 bits.
            // Skipping past the end makes the next header read fail.
            in.ignore(static_cast<std::streamsize>(size) + size % 2);
        }
    }
    return -1;
}

EngineAudioBackend::EngineAudioBackend(std::string soundsDir)
    : dir_(soundsDir.empty() ? Engine::Paths::Asset("sounds") : std::move(soundsDir)), mixer_(dir_) {
    mixer_.Open();
}

EngineAudioBackend::~EngineAudioBackend() { mixer_.StopAll(); }

int EngineAudioBackend::SourceOf(const Engine::AudioSource& source) {
    // The map's size before insertion is the next free number: 0, then 1, and so on. Entries are
    // never erased, so no number is given to two sources.
    const auto [it, added] = sources_.try_emplace(source.Id(), static_cast<int>(sources_.size()));
    return it->second;
}

void EngineAudioBackend::Play(const Engine::AudioSource& source) {
    mixer_.Play(SourceOf(source), source.clip, source.volume, source.loop);
}

void EngineAudioBackend::Stop(const Engine::AudioSource& source) {
    if (const auto it = sources_.find(source.Id()); it != sources_.end()) mixer_.Stop(it->second);
}

void EngineAudioBackend::SetVolume(const Engine::AudioSource& source) {
    if (const auto it = sources_.find(source.Id()); it != sources_.end())
        mixer_.SetVolume(it->second, source.volume);
}

bool EngineAudioBackend::IsPlaying(const Engine::AudioSource& source) const {
    const auto it = sources_.find(source.Id());
    return it != sources_.end() && mixer_.IsPlaying(it->second);
}

double EngineAudioBackend::ClipLength(const std::string& clip) const {
    if (const auto it = lengths_.find(clip); it != lengths_.end()) return it->second;
    const double seconds = clip.empty() ? -1 : WavSeconds(dir_ + "/" + clip + ".wav");
    // Failures are stored as -1 as well, so a missing file is not opened again on later queries.
    lengths_.emplace(clip, seconds);
    return seconds;
}

}  // namespace Render
