/*
 * Composes music and short sound effects in code, from notes, plucks, bells, drum hits and noise
 * added to a Buffer. The three songs fill in a Song, which MakeSong turns into sound bar by bar
 * and then lays the melody over. The effects go through Effect, which creates the buffer, lets a
 * lambda draw into it and finishes the level and the ends. `kClips` ties each name to the function
 * that makes its clip, and AllClips hands that table out; filling the table renders nothing, the
 * work is done when a recipe's function is called.
 */
#include "tools/soundgen/Clips.h"

#include <cmath>

namespace SoundGen {
namespace {

// A melody step: start and length in beats, MIDI pitch (0 = rest).
struct Step {
    double beat;
    double beats;
    int pitch;
};

// The songs set these by position, so a field moved or added in the middle shifts their values.
// `chords` and each chord in it must not be empty, and `leadWave` has no effect when `pluckedLead`
// is set.
struct Song {
    double bpm;
    int bars;                              // 4 beats each
    std::vector<std::vector<int>> chords;  // one chord (MIDI pitches) per bar, repeated as needed
    std::vector<Step> melody;
    Wave leadWave;
    bool pluckedLead;
    bool drums;
};

// Renders accompaniment and melody into one buffer exactly as long as the bars: 8 bars at 100 bpm
// have beats of 0.6 s and last 19.2 s.
Buffer MakeSong(const Song& song) {
    const double beat = 60.0 / song.bpm;
    Buffer b(song.bars * 4 * beat, /*wrap=*/true);
    for (int bar = 0; bar < song.bars; ++bar) {
        // Four chords over 8 bars are played twice; bar 5 takes chord 1.
        const auto& chord = song.chords[static_cast<size_t>(bar) % song.chords.size()];
        const double t0 = bar * 4 * beat;
        // Pad: the chord held softly through the bar.
        for (int pitch : chord) {
            Note pad;
            pad.start = t0;
            // Stops 0.25 s before the bar does, so at 100 bpm the pad lasts 2.15 s of 2.4 s. A bar
            // must be longer than 0.25 s.
            pad.length = 4 * beat - 0.25;
            pad.frequency = Midi(pitch);
            pad.volume = 0.07;
            pad.wave = Wave::Triangle;
            pad.envelope = {0.25, 0.3, 0.8, 0.25};
            b.AddNote(pad);
        }
        // Bass: root on beats 1 and 3, fifth on 2 and 4.
        for (int q = 0; q < 4; ++q) {
            Note bass;
            bass.start = t0 + q * beat;
            bass.length = beat * 0.6;
            // Relies on the root being the first pitch of the chord. It is taken an octave down,
            // and 7 semitones up make the fifth: a chord on 60 gives 48, 55, 48, 55.
            bass.frequency = Midi(chord[0] - 12 + (q % 2 == 1 ? 7 : 0));
            bass.volume = 0.15;
            bass.wave = Wave::Sine;
            bass.envelope = {0.005, 0.1, 0.5, 0.08};
            b.AddNote(bass);
            if (song.drums) {
                // The kick falls together with the bass on beats 1 and 3, the hat half a beat
                // after each bass note, 0.25 s at 120 bpm.
                if (q % 2 == 0) b.AddKick(bass.start, 0.35);
                b.AddHat(bass.start + beat / 2, 0.05);
            }
        }
    }
    for (const Step& s : song.melody) {
        // Without this a rest would be played as MIDI note 0.
        if (s.pitch == 0) continue;
        // Steps count beats from the start of the song, not of the bar.
        const double start = s.beat * beat;
        if (song.pluckedLead) {
            // A plucked note gets 0.3 s beyond its step and rings into the next one, while the
            // other lead stops at 85% of its step to leave a gap.
            b.AddPluck(start, Midi(s.pitch), 0.3, s.beats * beat + 0.3);
        } else {
            Note lead;
            lead.start = start;
            lead.length = s.beats * beat * 0.85;
            lead.frequency = Midi(s.pitch);
            lead.volume = 0.2;
            lead.wave = song.leadWave;
            lead.envelope = {0.01, 0.12, 0.55, 0.15};
            lead.vibrato = 0.08;
            b.AddNote(lead);
        }
    }
    // Comes after the last note, as anything added later would miss it.
    b.Normalize(0.7);
    return b;
}

// Notes and chords are MIDI numbers: 60 = middle C.
Buffer MainMenu() {
    Song s{100,   8,    {{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}}, {}, Wave::Triangle,
           false, false};
    // Sixteen steps of 2 beats fill the 32 beats of the song; the closing 0 is a rest.
    const int phrase[] = {72, 76, 79, 76, 74, 72, 69, 72, 77, 76, 74, 72, 71, 74, 79, 0};
    for (int i = 0; i < 16; ++i) {
        s.melody.push_back({i * 2.0, 2, phrase[i]});
    }
    // The second half answers with a livelier line.
    const int answer[] = {79, 77, 76, 74, 76, 72, 74, 76, 77, 79, 81, 79, 77, 76, 74, 72};
    // Starts at beat 16, one beat per note, and ends at 32 with the song. The phrase above goes
    // on, so both lines sound together in the second half.
    for (int i = 0; i < 16; ++i) s.melody.push_back({16 + i * 1.0, 1, answer[i]});
    return MakeSong(s);
}

Buffer Online() {
    Song s{120, 8, {{57, 60, 64}, {53, 57, 60}, {48, 52, 55}, {55, 59, 62}}, {}, Wave::Square, false, true};
    const int riff[] = {69, 72, 76, 72, 74, 72, 69, 67, 65, 69, 72, 69, 67, 71, 74, 71};
    for (int rep = 0; rep < 2; ++rep) {
        // The riff takes 16 beats and is played twice. In the second pass every fourth note from
        // the third on is an octave higher: the 76 at i = 2 becomes 88.
        for (int i = 0; i < 16; ++i)
            s.melody.push_back({rep * 16 + i * 1.0, 1, riff[i] + (rep == 1 && i % 4 == 2 ? 12 : 0)});
    }
    return MakeSong(s);
}

Buffer Offline() {
    Song s{84, 8, {{62, 65, 69}, {60, 64, 67}, {58, 62, 65}, {57, 61, 64}}, {}, Wave::Sine, true, false};
    // One pass is 4 bars: the final rest runs from beat 14 to 16, where the second pass starts.
    const Step line[] = {{0, 1.5, 74}, {1.5, 0.5, 76}, {2, 2, 77},  {4, 1, 76},  {5, 1, 72},  {6, 2, 74},
                         {8, 1.5, 70}, {9.5, 0.5, 72}, {10, 2, 74}, {12, 1, 73}, {13, 1, 76}, {14, 2, 0}};
    for (int rep = 0; rep < 2; ++rep) {
        for (const Step& st : line) s.melody.push_back({rep * 16 + st.beat, st.beats, st.pitch});
    }
    return MakeSong(s);
}

// Common settings for effect notes. It returns a plain Note, so a caller can change slide, vibrato
// or envelope before adding it.
Note Tone(double start, double length, int pitch, double volume, Wave wave = Wave::Triangle) {
    Note n;
    n.start = start;
    n.length = length;
    n.frequency = Midi(pitch);
    n.volume = volume;
    n.wave = wave;
    n.envelope = {0.004, 0.06, 0.6, 0.12};
    return n;
}

// `draw` runs before this returns, so it may capture locals by reference, as Arpeggio does. Level
// and fades come after it because they must cover the whole drawing.
Buffer Effect(double seconds, const std::function<void(Buffer&)>& draw) {
    Buffer b(seconds);
    draw(b);
    b.Normalize(0.85);
    b.FadeEnds(0.003);
    return b;
}

Buffer Arpeggio(double seconds, std::initializer_list<int> pitches, double step, Wave wave, double bell) {
    return Effect(seconds, [&](Buffer& b) {
        double t = 0;
        for (int p : pitches) {
            b.AddNote(Tone(t, step * 0.9, p, 0.4, wave));
            if (bell > 0) b.AddBell(t, Midi(p + 12), bell, 0.25);
            t += step;
        }
    });
}

// The flag is true for the clips made by MakeSong and false for those made by Effect.
const std::vector<ClipRecipe> kClips = {
    {"mainMenu", true, MainMenu},
    {"online", true, Online},
    {"offline", true, Offline},
    {"win", false,
     [] {
         return Effect(1.6, [](Buffer& b) {
             const int notes[] = {60, 64, 67, 72};
             // The last of the four starts at 0.36 and ends at 0.46, just before the chord at 0.5.
             for (int i = 0; i < 4; ++i) b.AddNote(Tone(i * 0.12, 0.1, notes[i], 0.35, Wave::Square));
             for (int p : {72, 76, 79}) b.AddNote(Tone(0.5, 0.7, p, 0.25, Wave::Saw));
             b.AddBell(0.5, Midi(84), 0.3, 0.4);
         });
     }},
    {"lose", false,
     [] {
         return Effect(1.5, [](Buffer& b) {
             const int notes[] = {67, 66, 65};
             for (int i = 0; i < 3; ++i) b.AddNote(Tone(i * 0.3, 0.25, notes[i], 0.35));
             // Enters at 3 * 0.3 = 0.9 and carries the line down one more semitone, held longer
             // than the others.
             Note last = Tone(0.9, 0.45, 64, 0.35);
             last.slide = -0.25;
             last.vibrato = 0.3;
             b.AddNote(last);
         });
     }},
    {"CasinoReward", false,
     [] {
         return Effect(1.8, [](Buffer& b) {
             for (int i = 0; i < 12; ++i) {
                 // 5 and 12 share no factor, so the twelve bells hit each semitone of the octave
                 // once, in jumps: 84, 89, 94, 87 and so on.
                 const int p = 84 + (i * 5) % 12;
                 b.AddBell(i * 0.07, Midi(p), 0.3, 0.18);
             }
             for (int p : {72, 76, 79, 84}) b.AddNote(Tone(0.85, 0.5, p, 0.18));
             b.AddNoise(0.85, 0.8, 0.08, 1.0, 0.6);
         });
     }},
    {"error", false,
     [] {
         return Effect(0.45, [](Buffer& b) {
             b.AddNote(Tone(0.0, 0.12, 43, 0.4, Wave::Square));
             b.AddNote(Tone(0.2, 0.14, 42, 0.4, Wave::Square));
         });
     }},
    {"storePanelSwipe", false,
     [] {
         return Effect(0.4, [](Buffer& b) {
             b.AddNoise(0, 0.38, 0.6, 0.05, 0.7);
             Note n = Tone(0.05, 0.2, 72, 0.12, Wave::Sine);
             n.slide = 1;
             b.AddNote(n);
         });
     }},
    {"click", false,
     [] {
         return Effect(0.06, [](Buffer& b) {
             Note n = Tone(0, 0.01, 88, 0.5, Wave::Sine);
             // The clip lasts only 0.06 s, so Tone's envelope is replaced by one with much smaller
             // values.
             n.envelope = {0.001, 0.01, 0.3, 0.03};
             b.AddNote(n);
             b.AddNoise(0, 0.015, 0.2, 1.0, 1.0);
         });
     }},
    {"success", false,
     [] {
         return Effect(0.8, [](Buffer& b) {
             b.AddBell(0.0, Midi(76), 0.45, 0.2);
             b.AddBell(0.12, Midi(83), 0.45, 0.3);
         });
     }},
    {"achivement", false,
     [] {
         return Effect(1.4, [](Buffer& b) {
             const int notes[] = {67, 71, 74, 79, 83};
             for (int i = 0; i < 5; ++i) b.AddNote(Tone(i * 0.08, 0.1, notes[i], 0.3, Wave::Triangle));
             // The bells cycle through 91, 93, 95 twice, from 0.4 to 0.7, over the chord that
             // enters at 0.4.
             for (int i = 0; i < 6; ++i) b.AddBell(0.4 + i * 0.06, Midi(91 + (i % 3) * 2), 0.15, 0.2);
             for (int p : {79, 83, 86}) b.AddNote(Tone(0.4, 0.5, p, 0.16));
         });
     }},
    {"MsgNotif", false,
     [] {
         return Effect(0.7, [](Buffer& b) {
             b.AddBell(0.0, Midi(81), 0.5, 0.15);
             b.AddBell(0.14, Midi(76), 0.5, 0.2);
         });
     }},
    {"swipe", false, [] { return Effect(0.25, [](Buffer& b) { b.AddNoise(0, 0.24, 0.6, 0.6, 0.1); }); }},
    {"SendWord", false,
     [] {
         return Effect(0.25, [](Buffer& b) {
             Note n = Tone(0, 0.1, 69, 0.45, Wave::Sine);
             n.slide = 1.2;
             n.envelope = {0.003, 0.05, 0.6, 0.08};
             b.AddNote(n);
             b.AddBell(0.08, Midi(88), 0.15, 0.08);
         });
     }},
    {"yes", false,
     [] {
         return Arpeggio(0.75, {72, 76, 79}, 0.12, Wave::Triangle, 0.15);
     }},
    {"yeah", false,
     [] {
         return Arpeggio(0.9, {67, 69, 71, 74, 79}, 0.09, Wave::Square, 0.1);
     }},
    {"KeyboardBtnClick", false,
     [] {
         return Effect(0.05, [](Buffer& b) {
             Note n = Tone(0, 0.008, 81, 0.4, Wave::Triangle);
             n.envelope = {0.001, 0.008, 0.3, 0.025};
             b.AddNote(n);
             b.AddNoise(0, 0.01, 0.1, 0.5, 0.5);
         });
     }},
    {"Hoora", false,
     [] {
         return Effect(2.0, [](Buffer& b) {
             // Alternates 76 and 79; the eighth note ends at 0.47, leading into the chord at 0.5.
             for (int i = 0; i < 8; ++i) b.AddNote(Tone(i * 0.06, 0.05, i % 2 ? 79 : 76, 0.25, Wave::Square));
             for (int p : {60, 67, 72, 76, 79}) b.AddNote(Tone(0.5, 1.0, p, 0.15, Wave::Saw));
             b.AddNoise(0.45, 1.4, 0.12, 0.8, 0.3);
             for (int i = 0; i < 5; ++i) b.AddBell(0.55 + i * 0.18, Midi(88 + (i % 2) * 3), 0.15, 0.2);
         });
     }},
    {"emojiSound", false,
     [] {
         return Effect(0.35, [](Buffer& b) {
             Note n = Tone(0, 0.18, 76, 0.45, Wave::Sine);
             n.vibrato = 1.5;
             n.slide = 0.5;
             b.AddNote(n);
             b.AddBell(0.15, Midi(84), 0.2, 0.06);
         });
     }},
    {"MainButtonMenu", false,
     [] {
         return Effect(0.2, [](Buffer& b) {
             b.AddPluck(0, Midi(64), 0.5, 0.18);
             Note n = Tone(0, 0.03, 52, 0.3, Wave::Sine);
             n.slide = -0.5;
             b.AddNote(n);
         });
     }},
};

}  // namespace

// The reference stays good until the program ends. The table is filled during static
// initialisation, so a static initialiser in another source file must not count on it.
const std::vector<ClipRecipe>& AllClips() { return kClips; }

}  // namespace SoundGen
