#pragma once
// A tiny synthesiser for the game's sound clips: mono float buffers, a few voices, and a WAV writer.
// Everything is deterministic (fixed noise seed), so a build makes the same bytes every time.

#include <cstdint>
#include <string>
#include <vector>

namespace SoundGen {

constexpr int kSampleRate = 22050;

enum class Wave { Sine, Triangle, Square, Saw };

struct Envelope {
    double attack = 0.005;  // seconds
    double decay = 0.08;
    double sustain = 0.6;  // level, 0..1
    double release = 0.12;
};

// One note: starts at `start` seconds, holds for `length` seconds, then releases.
struct Note {
    double start = 0;
    double length = 0.2;
    double frequency = 440;
    double volume = 0.5;
    Wave wave = Wave::Sine;
    Envelope envelope;
    double slide = 0;    // octaves of pitch change over the note (negative falls)
    double vibrato = 0;  // depth in semitones, at 5.5 Hz
};

class Buffer {
public:
    explicit Buffer(double seconds, bool wrap = false);

    // Looping buffers wrap a note's tail round to the start, so the loop point is seamless.
    void AddNote(const Note& note);
    // A bell-like tone: a sine with two inharmonic partials and an exponential decay.
    void AddBell(double start, double frequency, double volume, double decaySeconds);
    // A plucked string (Karplus-Strong).
    void AddPluck(double start, double frequency, double volume, double seconds);
    // Band-limited noise whose brightness moves from `fromBrightness` to `toBrightness` (0..1).
    void AddNoise(double start, double seconds, double volume, double fromBrightness, double toBrightness);
    // A soft kick drum and a closed hi-hat for the music's beat.
    void AddKick(double start, double volume);
    void AddHat(double start, double volume);

    // Scales to the given peak and fades the very ends to avoid clicks (not for loops).
    void Normalize(double peak);
    void FadeEnds(double seconds);

    double Seconds() const { return static_cast<double>(samples_.size()) / kSampleRate; }
    const std::vector<float>& Samples() const { return samples_; }

private:
    void Add(long index, double value);

    std::vector<float> samples_;
    bool wrap_;
    uint32_t noiseState_ = 0x2545F491u;
};

// Frequency of a MIDI note number (69 = A4 = 440 Hz).
double Midi(int note);

// Writes 16-bit mono PCM. Returns false (and leaves no file) when the file cannot be written.
bool WriteWav(const std::string& path, const Buffer& buffer);

}  // namespace SoundGen
