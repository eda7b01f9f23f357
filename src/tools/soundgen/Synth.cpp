/*
 * Builds sound clips by summing voices into a float buffer and then saves them as 16-bit WAV. Each
 * voice computes its samples one at a time and hands them to Add, which decides whether a position
 * outside the buffer wraps or is dropped. Plucks and noise draw on one generator state per buffer,
 * so changing the order of those calls changes the samples that come out. Sums can pass 1.0, so
 * Normalize belongs after the last voice; WriteWav clamps whatever is still too loud.
 */
#include "tools/soundgen/Synth.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>

namespace SoundGen {
namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

// Phase counts cycles, not radians, and only its fraction matters: 2.25 and 0.25 give the same
// value. The triangle starts at its peak, with 1 at phase 0 and -1 at 0.5.
double Oscillator(Wave wave, double phase) {
    const double p = phase - std::floor(phase);
    switch (wave) {
        case Wave::Sine:
            return std::sin(kTwoPi * p);
        case Wave::Triangle:
            return 4 * std::abs(p - 0.5) - 1;
        case Wave::Square:
            return p < 0.5 ? 0.7 : -0.7;  // squares sound louder than their peak says
        case Wave::Saw:
            return 2 * p - 1;
    }
    return 0;
}

// Release scales the level that attack, decay and sustain give at that moment, so a note cut short
// fades from where it was. With sustain 0.5 and release 0.12, a point 0.06 s past the length gives
// 0.5 * (1 - 0.5) = 0.25. An attack or decay of zero skips its branch and so its division.
double EnvelopeLevel(const Envelope& e, double t, double length) {
    if (t < 0) return 0;
    double held;
    if (t < e.attack) {
        held = t / e.attack;
    } else if (t < e.attack + e.decay) {
        held = 1 - (1 - e.sustain) * (t - e.attack) / e.decay;
    } else {
        held = e.sustain;
    }
    if (t <= length) return held;
    const double r = (t - length) / e.release;
    return r >= 1 ? 0 : held * (1 - r);
}

void WriteLe(std::ofstream& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((value >> (8 * i)) & 0xFF));
}

}  // namespace

double Midi(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

Buffer::Buffer(double seconds, bool wrap)
    : samples_(static_cast<size_t>(std::lround(seconds * kSampleRate)), 0.0f), wrap_(wrap) {}

void Buffer::Add(long index, double value) {
    const long n = static_cast<long>(samples_.size());
    if (n == 0) return;
    if (wrap_) {
        // In C++ % keeps the sign of the dividend, so a negative index needs n added: with n =
        // 100, 105 becomes 5 and -5 becomes 95.
        index %= n;
        if (index < 0) index += n;
    } else if (index < 0 || index >= n) {
        return;
    }
    samples_[static_cast<size_t>(index)] += static_cast<float>(value);
}

void Buffer::AddNote(const Note& note) {
    const long first = std::lround(note.start * kSampleRate);
    const long count = std::lround((note.length + note.envelope.release) * kSampleRate);
    double phase = 0;
    for (long i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / kSampleRate;
        double f = note.frequency * std::pow(2.0, note.slide * t / (note.length + note.envelope.release));
        if (note.vibrato > 0) f *= std::pow(2.0, note.vibrato / 12 * std::sin(kTwoPi * 5.5 * t));
        // Summing the frequency sample by sample keeps the wave continuous while slide and vibrato
        // change the pitch; multiplying the current frequency by t would make the phase jump.
        phase += f / kSampleRate;
        Add(first + i,
            note.volume * EnvelopeLevel(note.envelope, t, note.length) * Oscillator(note.wave, phase));
    }
}

void Buffer::AddBell(double start, double frequency, double volume, double decaySeconds) {
    const long first = std::lround(start * kSampleRate);
    // After four decay times the fundamental is down to exp(-4), about 2% of its start.
    const long count = std::lround(decaySeconds * 4 * kSampleRate);
    for (long i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / kSampleRate;
        const double attack = std::min(1.0, t / 0.002);
        const double v =
            std::sin(kTwoPi * frequency * t) * std::exp(-t / decaySeconds) +
            0.35 * std::sin(kTwoPi * frequency * 2.76 * t) * std::exp(-t / (decaySeconds * 0.45)) +
            0.18 * std::sin(kTwoPi * frequency * 5.4 * t) * std::exp(-t / (decaySeconds * 0.25));
        Add(first + i, volume * attack * v / 1.5);
    }
}

void Buffer::AddPluck(double start, double frequency, double volume, double seconds) {
    // The line holds one period of noise, so its length sets the pitch in whole samples: 440 Hz
    // gives 22050 / 440 = 50.1, rounded to 50.
    const size_t period = std::max<size_t>(2, static_cast<size_t>(std::lround(kSampleRate / frequency)));
    std::vector<double> line(period);
    for (double& s : line) {
        noiseState_ = noiseState_ * 1664525u + 1013904223u;
        s = (static_cast<double>(noiseState_ >> 8) / (1u << 24)) * 2 - 1;
    }
    const long first = std::lround(start * kSampleRate);
    const long count = std::lround(seconds * kSampleRate);
    double previous = 0;
    for (long i = 0; i < count; ++i) {
        const size_t k = static_cast<size_t>(i) % period;
        const double out = line[k];
        // The next pass reads back the average of two neighbouring samples, slightly reduced, so
        // high frequencies die first and the string fades.
        line[k] = 0.996 * 0.5 * (out + previous);
        previous = out;
        const double fade = i > count - 256 ? static_cast<double>(count - i) / 256 : 1.0;
        Add(first + i, volume * out * fade);
    }
}

void Buffer::AddNoise(double start, double seconds, double volume, double fromBrightness,
                      double toBrightness) {
    const long first = std::lround(start * kSampleRate);
    const long count = std::lround(seconds * kSampleRate);
    double low = 0;
    for (long i = 0; i < count; ++i) {
        const double u = static_cast<double>(i) / count;
        noiseState_ = noiseState_ * 1664525u + 1013904223u;
        const double white = (static_cast<double>(noiseState_ >> 8) / (1u << 24)) * 2 - 1;
        // The filter coefficient runs from 0.02 at brightness 0 to 0.62 at brightness 1; a larger
        // one lets `low` follow the white noise more closely.
        const double a = 0.02 + 0.6 * (fromBrightness + (toBrightness - fromBrightness) * u);
        low += a * (white - low);
        const double shape = std::sin(std::numbers::pi * u);  // swells and fades
        Add(first + i, volume * shape * low * 2);
    }
}

void Buffer::AddKick(double start, double volume) {
    Note n;
    n.start = start;
    n.length = 0.06;
    n.frequency = 110;
    // The pitch falls over length plus release, 0.18 s in all, from 110 Hz to about 36 Hz.
    n.slide = -1.6;
    n.volume = volume;
    n.envelope = {0.002, 0.05, 0.5, 0.12};
    AddNote(n);
}

void Buffer::AddHat(double start, double volume) { AddNoise(start, 0.035, volume, 1.0, 1.0); }

void Buffer::Normalize(double peak) {
    float maxAbs = 0;
    for (float s : samples_) maxAbs = std::max(maxAbs, std::abs(s));
    if (maxAbs <= 0) return;
    const float k = static_cast<float>(peak / maxAbs);
    for (float& s : samples_) s *= k;
}

void Buffer::FadeEnds(double seconds) {
    // Half the buffer is the limit, so the two ramps cannot overlap in a short clip.
    const size_t n = std::min(samples_.size() / 2, static_cast<size_t>(seconds * kSampleRate));
    for (size_t i = 0; i < n; ++i) {
        const float k = static_cast<float>(i) / static_cast<float>(n);
        samples_[i] *= k;
        samples_[samples_.size() - 1 - i] *= k;
    }
}

bool WriteWav(const std::string& path, const Buffer& buffer) {
    const std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        const auto& samples = buffer.Samples();
        const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
        out.write("RIFF", 4);
        // This size leaves out the first 8 bytes of the 44-byte header, hence 36. One second of
        // sound has 44100 data bytes, so it reads 44136.
        WriteLe(out, 36 + dataBytes, 4);
        out.write("WAVEfmt ", 8);
        WriteLe(out, 16, 4);  // format chunk size
        WriteLe(out, 1, 2);   // PCM
        WriteLe(out, 1, 2);   // mono
        WriteLe(out, kSampleRate, 4);
        WriteLe(out, kSampleRate * 2, 4);  // bytes per second
        WriteLe(out, 2, 2);                // block align
        WriteLe(out, 16, 2);               // bits per sample
        out.write("data", 4);
        WriteLe(out, dataBytes, 4);
        for (float s : samples) {
            const long v = std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f);
            WriteLe(out, static_cast<uint32_t>(static_cast<int16_t>(v)) & 0xFFFF, 2);
        }
        if (!out.flush()) {
            std::remove(temp.c_str());
            return false;
        }
    }
    // Rename so a build interrupted mid-write never leaves a truncated clip behind.
    return std::rename(temp.c_str(), path.c_str()) == 0;
}

}  // namespace SoundGen
